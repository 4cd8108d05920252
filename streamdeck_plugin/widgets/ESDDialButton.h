#pragma once

#include "streamdeck_plugin/widgets/ESDButton.h"
#include "streamdeck_plugin/widgets/ESDDial.h"

/** Pressing an encoder: mutes what the dial turns. While on, the dial is unavailable and its display
    shows the muted picture on a red background; off, the dial's arc again (an empty picture would
    leave the layout's item undrawn).
*/
class ESDDialButton : public ESDButton
{
public:
    ESDDialButton (ESDAction& owner, ESDDial& dial, const WidgetTimerFactory& timers = SleepingWidgetTimer::factory());

    void setValue (const juce::var& newValue) override;

    /** A picture file of the package, with its extension as layouts take it ("imgs/dial/mute.svg"). */
    void setMutedImage (const juce::String& path)   { mutedImage = path; }

    static constexpr const char* mutedBackground = "#bc283d";
    static constexpr const char* normalBackground = "#141414";

private:
    ESDDial& dial;
    juce::String mutedImage;
};
