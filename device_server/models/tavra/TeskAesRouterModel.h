#pragma once

#include "device_server/models/common/UacControlMap.h"
#include "device_server/usb/uac/UacAudioUnitBase.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "shared/model/values/ValueModelService.h"

/** Which speaker channel of the monitor path each of the TAVRA's 16 AES output channels carries, or
    none: the "AES Router" node under the device's "Routers" node, one "Channel" {"index"} per AES
    channel with its "Src".

    Without the unit the parameters exist but reach no device and nothing is read back. Message
    thread only.
*/
class TeskAesRouterModel
{
public:
    TeskAesRouterModel (UacLib::UacAudioUnitBase* unit, juce::ValueTree& parent,
                        shared::ValueModelService& service, UacLib::UacStateSynchroniser* synchroniser);

    /** Re-reads the source of one AES channel. */
    void handleDeviceChange (UacLib::UacUnitControlId id);

    /** Registers the source table: "None" (-1) and the 16 speaker positions "L" (0) to "RTR" (15). */
    static shared::ValueModelPtr createSourceValueModel (shared::ValueModelService& service);

    juce::ValueTree getRouterNode() const { return router; }

    static constexpr uint8_t sourceSelector = 6;
    static constexpr int numChannels = 16;

private:
    void writeSource (int aesChannel, int source);

    juce::ValueTree router;
    UacLib::UacAudioUnitBase* unit = nullptr;
    uint8_t unitId = 0;
    UacControlMap controls;

    JUCE_DECLARE_NON_COPYABLE (TeskAesRouterModel)
};
