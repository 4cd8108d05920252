#pragma once

#include "device_server/models/common/UacControlMap.h"
#include "device_server/usb/uac/UacAudioUnitBase.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "shared/model/values/ValueModelService.h"

#include <array>
#include <optional>

/** The TAVRA's monitor outputs: the master, the sixteen speakers and the two headphone outputs,
    published as "Outputs" under the device's "State" node (19 "Channel" nodes, "index" 0-18 being
    the channel number of their controls).

    Volume, trim, mute, dim, dim attenuation, delay and delay on/off live on the output control unit;
    the speakers' solo switches and the count of soloed outputs (the master's "SoloAct") on the solo
    unit. A client's change is written to the device; a change the device reports is read back and
    published without being written again. Without a unit its parameters exist but reach no device;
    without a synchroniser nothing is read back. Message thread only.
*/
class TeskOutputControlModel
{
public:
    TeskOutputControlModel (UacLib::UacAudioUnitBase* outputUnit, UacLib::UacAudioUnitBase* soloUnit,
                            juce::ValueTree& parent, shared::ValueModelService& service,
                            UacLib::UacStateSynchroniser* synchroniser);
    ~TeskOutputControlModel();

    /** Read-back of a control of the output control unit. */
    void handleDeviceChange (UacLib::UacUnitControlId id);

    /** Read-back of a control of the solo unit. */
    void handleSoloChange (UacLib::UacUnitControlId id);

    juce::ValueTree getOutputsNode() const { return outputs; }

    //==============================================================================
    /** Device codes of the headphone volumes -100 dB to 0 dB in 1 dB steps (entry i is i - 100 dB):
        4.1 × i rounded half up below the break at -50 dB, 155 + i above it.
    */
    static const std::array<int32_t, 101> kVolumeCodeTable;

    /** The code of a headphone volume: truncated toward zero to whole dB and clamped to -100..0. */
    static int32_t headphoneCodeFor (float dB) noexcept;

    /** The volume of a code, or nothing when no entry has it. */
    static std::optional<float> headphoneVolumeFor (int32_t code) noexcept;

    static constexpr uint8_t muteSelector = 1, volumeSelector = 2, delaySelector = 8, dimSelector = 10,
                             dimAttenuationSelector = 11, delayBypassSelector = 40, soloSelector = 6;

    static constexpr int masterChannel = 0, firstHeadphoneChannel = 17, numChannels = 19, numSoloChannels = 17;

private:
    struct ValueModels;
    void buildChannel (int index, const ValueModels& models);
    bool write (UacLib::UacAudioUnitBase* unit, uint8_t selector, int channel, int32_t value);

    juce::ValueTree outputs;
    UacLib::UacAudioUnitBase* outputUnit = nullptr;
    UacLib::UacAudioUnitBase* soloUnit = nullptr;
    uint8_t outputUnitId = 0, soloUnitId = 0;
    int lastSoloCount = 0;      // the device's count of soloed outputs, as last read or cleared
    UacControlMap controls;

    JUCE_DECLARE_NON_COPYABLE (TeskOutputControlModel)
};
