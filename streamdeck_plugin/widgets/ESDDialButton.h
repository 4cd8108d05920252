#pragma once

#include "streamdeck_plugin/widgets/ESDButton.h"
#include "streamdeck_plugin/widgets/ESDDial.h"

/** Pressing an encoder: mutes what the dial turns. While on, the dial is unavailable and its display
    shows the muted picture on a red background.
*/
class ESDDialButton : public ESDButton
{
public:
    ESDDialButton (ESDAction& owner, ESDDial& dial, const WidgetTimerFactory& timers = JuceWidgetTimer::factory());

    void setValue (const juce::var& newValue) override;

    /** A picture of the package, shown while on ("imgs/dial/mute"). */
    void setMutedImage (const juce::String& path)   { mutedImage = path; }

    static constexpr const char* mutedBackground = "#bc283d";
    static constexpr const char* normalBackground = "#141414";

private:
    ESDDial& dial;
    juce::String mutedImage;
};
