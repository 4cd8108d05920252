#pragma once

#include "device_server/models/common/UacControlMap.h"
#include "device_server/usb/uac/UacAudioUnitBase.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "shared/model/values/ParameterModel.h"
#include "shared/model/values/ValueModelService.h"

/** The main product's 18 inputs as the "Inputs" subtree of a device's "State": gain ("G"), phantom power
    ("48V") and instrument mode ("instr") on the two microphone inputs (channels 0 and 1), polarity
    ("plrty") and the fixed +10 dB boost ("boost") on every input.

    A client's change is written to the input-control unit; a failed request is logged and the value stays
    as the client set it. Changes the device makes itself (front panel) arrive through the state
    synchroniser and are written silently, so nothing is echoed; a failed read leaves the parameter as it
    was. Message thread only; must not outlive the unit or the synchroniser's device.
*/
class TeskInputControlModel
{
public:
    /** Without a unit there are no write handlers and nothing is read back; without a synchroniser
        nothing is read back and every parameter keeps its zero value.
    */
    TeskInputControlModel (UacLib::UacAudioUnitBase* unit, juce::ValueTree& parent, shared::ValueModelService& service,
                           UacLib::UacStateSynchroniser* synchroniser);

    /** Reads back one control of the input unit; controls the model does not have cost no request. */
    void handleDeviceChange (UacLib::UacUnitControlId id);

    /** The "vm" description of the gain (0 to 60 dB in steps of 1). */
    static juce::ValueTree createGainValueModel();

    static constexpr int numChannels = 18;
    static constexpr int numMicrophoneChannels = 2;

    enum Selector : std::uint8_t { phantomSelector = 6, gainSelector = 7, instrumentSelector = 10,
                                   polaritySelector = 12, boostSelector = 13 };

    /** What a set boost sends: 10 dB in 1/256 dB. */
    static constexpr std::int16_t boostOnValue = 10 * 256;

private:
    /** A parameter whose handler sends the client's value as it is, in 4 bytes. */
    void addSwitch (juce::ValueTree& channel, std::uint8_t channelNumber, const juce::String& name, Selector selector,
                    const shared::ValueModelPtr& onOff);

    juce::ValueTree inputs;
    UacLib::UacAudioUnitBase* unit = nullptr;
    std::uint8_t unitId = 0;
    UacControlMap controls;
};
