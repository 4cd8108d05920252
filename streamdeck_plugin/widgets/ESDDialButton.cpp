/*
 * Turns the button's value into the dial's availability and one feedback message for the encoder's
 * screen, with background and picture in the same payload.
 */
#include "streamdeck_plugin/widgets/ESDDialButton.h"

ESDDialButton::ESDDialButton (ESDAction& owner, ESDDial& d, const WidgetTimerFactory& timers)
    : ESDButton (owner, timers), dial (d)
{
}

void ESDDialButton::setValue (const juce::var& newValue)
{
    ESDButton::setValue (newValue);

    const auto on = (bool) newValue;
    dial.setAvailable (! on);

    auto* background = new juce::DynamicObject();
    background->setProperty ("background", on ? mutedBackground : normalBackground);
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("background", juce::var (background));

    // Without a picture the image item is left out, so the message changes the background alone.
    if (const auto picture = on ? mutedImage : dial.getCurrentImage(); picture.isNotEmpty())
    {
        auto* image = new juce::DynamicObject();
        image->setProperty ("value", picture);
        payload->setProperty ("image", juce::var (image));
    }

    action.setFeedback (juce::var (payload));
}
