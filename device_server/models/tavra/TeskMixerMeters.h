#pragma once

#include "device_server/models/common/UacMeterBank.h"

/** The level meters of the main product's mixer, on the mixer extension unit: "Mixer Inputs" (24 levels
    at memory address 0) and "Mixer Outputs" (6 levels at address 1).

    The input meters come in the device's own order and spelling, "DAW 1" ... "DAW 6", "MIC 1", "MIC 2",
    "OPT 1" ... "OPT 16", which is not the order of the mixer's channels ("Mic 1" ... "OPT 16" ... "DAW 6"):
    a client matches a meter to a channel strip by name, not by position.
*/
class TeskMixerMeters
{
public:
    explicit TeskMixerMeters (const UacLib::UacUnitBase* mixerUnit);

    static constexpr const char* inputsGroupName = "Mixer Inputs";
    static constexpr const char* outputsGroupName = "Mixer Outputs";

    static juce::StringArray getInputMeterNames();
    static juce::StringArray getOutputMeterNames();

    UacMeterBank inputs;
    UacMeterBank outputs;
};
