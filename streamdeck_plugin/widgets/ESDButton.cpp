#include "streamdeck_plugin/widgets/ESDButton.h"

ESDButton::ESDButton (ESDAction& owner, const WidgetTimerFactory& timers)
    : VTWidget (owner), timer (timers())
{
    timer->onTick = [this] { tick(); };
}

ESDButton::~ESDButton()
{
    timer->stop();
}

void ESDButton::setValue (const juce::var& newValue)
{
    VTWidget::setValue (newValue);

    if (available)
        action.setState ((int) value);
}

void ESDButton::setParameter (juce::ValueTree param, std::shared_ptr<shared::ValueModelService> service)
{
    if (! param.isValid() || service == nullptr)
    {
        setValue (0);
        return;
    }

    listenTo (param, false);
    mode = toggle;

    if (param.hasProperty ("value"))
        setValue (param["value"]);

    if (param.hasProperty ("key"))
    {
        model = service->getValueModel ((int) param["key"]);

        // A key that names no model gets no write: it could not be constrained to what the device takes.
        if (model != nullptr)
            setter = [this, param] { writeParameter (param); };
    }

    setAvailable (true);
}

void ESDButton::press()
{
    apply (true);

    if (repeat)
    {
        elapsed = 0;
        timer->start (repeatTickMs);
    }
}

void ESDButton::release()
{
    apply (false);

    // A host that flips two-state keys by itself on key up would show the opposite of the value.
    if (available && mode != momentary)
        action.setState ((int) value);

    if (repeat)
        timer->stop();
}

void ESDButton::apply (bool pressed)
{
    const auto newValue = mode == toggle ? ! (bool) value : pressed;

    if (mode == momentary || pressed)
        takeUserMove (newValue);
}

void ESDButton::tick()
{
    elapsed += repeatTickMs;

    const auto step = elapsed < fastRepeatFromMs ? 200 : 100;

    if (elapsed >= firstRepeatMs && elapsed % step == 0)
        triggerAsyncUpdate();
}

void ESDButton::setRepeat (bool shouldRepeat)
{
    if (mode != pressOnly)
        return;

    repeat = shouldRepeat;

    if (! repeat)
        timer->stop();
}
