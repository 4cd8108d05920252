#pragma once

#include "device_server/models/lumo/LumoChannelControlModel.h"

/** The outputs of a Lumo device: "Outputs" > "Channel" > "Volume" (-127 to 0 dB, selector 0) and
    "Mute" (selector 1).
*/
class LumoOutputControlModel : public LumoChannelControlModel
{
public:
    LumoOutputControlModel (UacLib::UacAudioUnitBase* unit, juce::ValueTree& parent, shared::ValueModelService& valueModels,
                            int meterGroupId, UacLib::UacStateSynchroniser* synchroniser)
        : LumoChannelControlModel (outputLayout, unit, parent, valueModels, meterGroupId, synchroniser)
    {
    }
};
