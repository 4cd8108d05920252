#pragma once

#include "device_server/models/tavra/TeskRouterBase.h"

/** Which speaker channel of the monitor path each of the TAVRA's 16 AES output channels carries, or
    none: the "AES Router" node under the device's "Routers" node, one "Channel" {"index"} per AES
    channel with its "Src".
*/
class TeskAesRouterModel : public TeskRouterBase
{
public:
    TeskAesRouterModel (UacLib::UacAudioUnitBase* unit, juce::ValueTree& parent,
                        shared::ValueModelService& service, UacLib::UacStateSynchroniser* synchroniser);

    /** Re-reads the source of one AES channel. */
    void handleDeviceChange (UacLib::UacUnitControlId id);

    /** Registers the source table: "None" (-1) and the 16 speaker positions "L" (0) to "RTR" (15). */
    static shared::ValueModelPtr createSourceValueModel (shared::ValueModelService& service);

    static constexpr int numChannels = 16;

private:
    void writeSource (int aesChannel, int source);
};
