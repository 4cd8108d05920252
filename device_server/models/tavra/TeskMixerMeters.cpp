/*
 * Sets up two meter banks on one mixer unit, each sized from its own list of names, so that a name
 * added to a list also widens its bank.
 */
#include "device_server/models/tavra/TeskMixerMeters.h"

namespace
{
    void addNumbered (juce::StringArray& names, const juce::String& prefix, int count)
    {
        for (int i = 1; i <= count; ++i)
            names.add (prefix + juce::String (i));
    }
}

// The sizes come out as 6 + 2 + 16 = 24 inputs and 6 outputs.
TeskMixerMeters::TeskMixerMeters (const UacLib::UacUnitBase* mixerUnit)
    : inputs (mixerUnit, 0, getInputMeterNames().size()),
      outputs (mixerUnit, 1, getOutputMeterNames().size())
{
}

juce::StringArray TeskMixerMeters::getInputMeterNames()
{
    juce::StringArray names;
    addNumbered (names, "DAW ", 6);
    addNumbered (names, "MIC ", 2);
    addNumbered (names, "OPT ", 16);
    return names;
}

juce::StringArray TeskMixerMeters::getOutputMeterNames()
{
    return { "MAIN MIX L", "MAIN MIX R", "CUE A L", "CUE A R", "CUE B L", "CUE B R" };
}
