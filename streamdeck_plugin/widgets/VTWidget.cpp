#include "streamdeck_plugin/widgets/VTWidget.h"

VTWidget::VTWidget (ESDAction& owner) : action (owner)
{
}

void VTWidget::setAvailable (bool shouldBeAvailable)
{
    if (available == shouldBeAvailable)
        return;

    available = shouldBeAvailable;

    if (available)
        setValue (value);
    else
        action.setState (0);
}

void VTWidget::setCallback (std::function<void()> callback)
{
    setter = std::move (callback);
    setAvailable (true);
}

void VTWidget::showUnavailable()
{
    action.showAlert();
}

void VTWidget::listenTo (juce::ValueTree param, bool ignoreOwnWrites)
{
    listener.reset();
    ignoringOwnWrites = ignoreOwnWrites;
    listener = std::make_unique<shared::PropertyListener> (param, "value", [this] (const juce::var& newValue)
    {
        if (! (writing && ignoringOwnWrites))
            forceUpdate (newValue);
    }, true);
}

void VTWidget::writeParameter (juce::ValueTree param)
{
    if (model == nullptr || ! param.isValid())
        return;

    const auto constrained = model->constrain (value);

    if (shared::ValueModel::isNonFiniteNumber (constrained))
        return;

    const juce::ScopedValueSetter<bool> duringWrite (writing, true);
    param.setProperty ("value", constrained, nullptr);
}
