#pragma once

#include "device_server/models/lumo/LumoChannelControlModel.h"

/** The inputs of a Lumo device: "Inputs" > "Channel" > "Gain" (-8 to 50 dB, selector 1) and "48V"
    (selector 0).
*/
class LumoInputControlModel : public LumoChannelControlModel
{
public:
    LumoInputControlModel (UacLib::UacAudioUnitBase* unit, juce::ValueTree& parent, shared::ValueModelService& valueModels,
                           int meterGroupId, UacLib::UacStateSynchroniser* synchroniser)
        : LumoChannelControlModel (inputLayout, unit, parent, valueModels, meterGroupId, synchroniser)
    {
    }
};
