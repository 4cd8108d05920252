#pragma once

#include "device_server/models/common/UacControlMap.h"
#include "device_server/usb/uac/UacAudioUnitBase.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "shared/model/values/ValueModelService.h"

/** The controls at the input of the TAVRA's monitoring DSP: level, mono and polarity, published as
    "MasterInput" under the device's "RoomCorrection" node.

    Without the unit the parameters exist but reach no device; without a synchroniser (or a unit)
    nothing is read back. Message thread only.
*/
class TeskDspInputControlModel
{
public:
    TeskDspInputControlModel (UacLib::UacAudioUnitBase* unit, juce::ValueTree& parent,
                              shared::ValueModelService& service, UacLib::UacStateSynchroniser* synchroniser);

    /** Reads one control back and publishes it without writing the device. */
    void handleDeviceChange (UacLib::UacUnitControlId id);

    /** Registers the volume model: a range of -127 to 0 dB. */
    static shared::ValueModelPtr createVolumeValueModel (shared::ValueModelService& service);

    juce::ValueTree getMasterInputNode() const { return masterInput; }

    static constexpr uint8_t volumeSelector = 2, monoSelector = 9, polaritySelector = 13;

private:
    void writeSwitch (uint8_t selector, int value);

    juce::ValueTree masterInput;
    UacLib::UacAudioUnitBase* unit = nullptr;
    uint8_t unitId = 0;
    UacControlMap controls;

    JUCE_DECLARE_NON_COPYABLE (TeskDspInputControlModel)
};
