#pragma once

#include "device_server/models/tavra_mini/MaronelDeviceParameters.h"
#include "shared/model/values/ValueModelService.h"

/** The TAVRA Mini's monitor outputs as the "Outputs" subtree of the device's "State" node: the master
    (volume, mute, solo active, dim, dim attenuation, delay) and the speakers L, R and SUB (trim, mute,
    solo on L and R, delay and its switch), each bound to its vendor parameter.

    The master's parameters are global controls (type 5), a speaker's are output-channel parameters
    (type 2) of instance index - 1. "SoloAct" lives in the tree only.

    Message thread only; the model must not outlive the controls manager.
*/
class TavraMiniOutputControlModel
{
public:
    static constexpr int numChannels = 4;

    /** Builds the subtree under state and reads every bound parameter from the device when a
        synchroniser is given. The service must hold the device's value models 0 (on/off) and 1 (level).
    */
    TavraMiniOutputControlModel (juce::ValueTree state, shared::ValueModelService& service,
                                 MaronelDeviceControlsManager& controls, MaronelDeviceSynchroniser* synchroniser);

    juce::ValueTree getNode() const { return outputs; }

private:
    juce::ValueTree outputs;
    MaronelDeviceParameters parameters;
};
