#pragma once

#include <juce_core/juce_core.h>

/** Names of the parameters and nodes the control program's editors bind to, spelled as the device tree
    stores them. */
namespace parameterNames
{
    // An output's (and, on some devices, a room-correction channel's)
    inline const juce::String volume { "Vol" };
    inline const juce::String trim { "Trim" };
    inline const juce::String delay { "Dly" };
    inline const juce::String delayOn { "DlyOn" };
    inline const juce::String mute { "Mute" };
    inline const juce::String solo { "Solo" };
    inline const juce::String dim { "Dim" };

    // The master input's
    inline const juce::String mono { "mono" };
    inline const juce::String polarity { "plrty" };

    // A router's
    inline const juce::String source { "Src" };
    inline const juce::String dspRouter { "DSP Router" };
    inline const juce::String outputRouter { "Output Router" };

    // A room-correction channel's
    inline const juce::String crossover { "X" };
    inline const juce::String crossoverOn { "XOn" };
    inline const juce::String coefficientMode { "coefMd" };

    // An EQ band's
    inline const juce::String bandType { "T" };
    inline const juce::String gain { "G" };
    inline const juce::String frequency { "F" };
    inline const juce::String quality { "Q" };

    /** The "outputType" of a headphone output. */
    constexpr int headphoneOutputType = 1;
}
