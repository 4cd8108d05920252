#pragma once

#include <juce_core/juce_core.h>

/** Names of the room-correction and output parameters that the DSP models, the clipboard and their
    editors write; spelled as the device tree stores them. */
namespace dspParameters
{
    // An output's (and, on some devices, a channel's)
    inline const juce::String trim { "Trim" };
    inline const juce::String delay { "Dly" };
    inline const juce::String delayOn { "DlyOn" };
    inline const juce::String mute { "Mute" };
    inline const juce::String solo { "Solo" };

    // A room-correction channel's
    inline const juce::String crossover { "X" };
    inline const juce::String crossoverOn { "XOn" };
    inline const juce::String coefficientMode { "coefMd" };

    // An EQ band's
    inline const juce::String bandType { "T" };
    inline const juce::String gain { "G" };
    inline const juce::String frequency { "F" };
    inline const juce::String quality { "Q" };
}
