#pragma once

#include "device_server/models/common/UacControlMap.h"
#include "device_server/usb/uac/UacExtensionUnit.h"
#include "device_server/usb/uac/UacFeatureUnit.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "shared/model/values/ParameterModel.h"
#include "shared/model/values/ValueModelService.h"

#include <map>
#include <memory>
#include <vector>

/** The device's input mixer as the "Mixer" subtree of a device's "State", kept in step both ways.

    Each mix ("Mix") has the same input channels, grouped in stereo pairs ("Pair" with "StereoLink",
    "Channel" with "Vol", "Pan", "Solo", "Mute"); the cue mixes (mix 1 and up) add their bus "Vol" and
    "Mute". Level and pan live per channel and mix on the mixer extension unit (channel number
    c × number of mixes + m); solo, mute and stereo link live once per input channel, so a change of
    one is copied, without a request, into the same channel or pair of every mix. The cue buses sit on
    a feature unit, cue mix m on its channels 2m+1 and 2m+2.

    A client's change reaches the device through the parameter's change handler; a failed request is
    logged and the value stays as the client set it. Device-side changes arrive through the state
    synchroniser and are written silently, so nothing is echoed; a failed read leaves the parameter
    as it was. Message thread only; must not outlive the units or the synchroniser's device.
*/
class MixerModel
{
public:
    /** One input pair: channels 2p and 2p+1. groupIndex tells the kind of input (0 DAW playback,
        1 microphone, 2 optical), by which the control program shows or hides strips.
    */
    struct PairConfig
    {
        juce::String name;
        juce::String leftName;
        juce::String rightName;
        int groupIndex = 0;
    };

    /** The product's mixes and pairs; read only while the model is built. */
    struct Config
    {
        /** One name per mix; mix 0 is the main mix. */
        virtual std::vector<juce::String> getMixNames() const = 0;
        virtual std::vector<PairConfig> getPairs() const = 0;

    protected:
        ~Config() = default;
    };

    /** Either unit may be null: then its parameters exist but nothing is written or read for them.
        Without a synchroniser nothing is read back and every parameter keeps its zero value.
    */
    MixerModel (UacLib::UacExtensionUnit* mixerUnit, UacLib::UacFeatureUnit* busUnit, juce::ValueTree& parent,
                shared::ValueModelService& service, const Config& config, UacLib::UacStateSynchroniser* synchroniser);

    /** Reads back one control of the mixer extension unit. */
    void handleMixerChange (UacLib::UacUnitControlId id);

    /** Reads back one control of the cue-bus feature unit (only the first channel of each bus is followed). */
    void handleBusChange (UacLib::UacUnitControlId id);

    /** Writes the value silently into that input channel's (or pair's first channel's) parameter in every mix. */
    void setSoloInAllMixes (int channel, int value);
    void setMuteInAllMixes (int channel, int value);
    void setStereoLinkInAllMixes (int channel, int value);

    /** Writes a cue mix's bus level (dB) or mute to both channels of its bus. */
    void setBusVolume (int mix, float dB);
    void setBusMute (int mix, int value);

    /** The "vm" descriptions the model registers, in this order. */
    static juce::ValueTree createChannelVolumeValueModel();
    static juce::ValueTree createPanValueModel();
    static juce::ValueTree createMixVolumeValueModel();

    // Control selectors of the mixer extension unit and the cue-bus feature unit.
    enum MixerSelector : std::uint8_t { volumeSelector = 6, panSelector = 7, soloSelector = 8, muteSelector = 9, stereoLinkSelector = 10 };
    enum BusSelector : std::uint8_t { busMuteSelector = 1, busVolumeSelector = 2 };

private:
    using SwitchMap = std::map<int, std::unique_ptr<shared::ParameterModel<int>>>;

    juce::ValueTree createMix (int mix, const juce::String& name, const std::vector<PairConfig>& pairs,
                               const shared::ValueModelPtr& channelVolume, const shared::ValueModelPtr& pan,
                               const shared::ValueModelPtr& onOff, const shared::ValueModelPtr& mixVolume);
    juce::ValueTree createChannel (int mix, int channel, const juce::String& name, const shared::ValueModelPtr& channelVolume,
                                   const shared::ValueModelPtr& pan, const shared::ValueModelPtr& onOff);
    void readBack (UacLib::UacStateSynchroniser& synchroniser);

    /** Reads every control of the mixer extension unit: the switches once per input channel, level and pan per channel and mix. */
    void readMixerControls();

    /** Sends a switch (1 when non-zero) of one input channel, then copies what was sent into every mix. */
    void writeSwitch (SwitchMap& map, std::uint8_t selector, int channel, int value);
    void setInAllMixes (SwitchMap& map, int channel, int value);
    SwitchMap* switchMapFor (std::uint8_t selector);

    int indexOf (int channel, int mix) const noexcept { return channel * numMixes + mix; }

    juce::ValueTree mixer;
    UacLib::UacExtensionUnit* mixerUnit = nullptr;
    UacLib::UacFeatureUnit* busUnit = nullptr;
    std::uint8_t mixerUnitId = 0;
    std::uint8_t busUnitId = 0;
    int numMixes = 0;
    int numInputs = 0;

    UacControlMap controls;
    SwitchMap solos, mutes, stereoLinks;
};
