/*
 * Presents a hardware mixer as a tree of mixes, input pairs and channels, and keeps it in step
 * with the device. Volume and pan exist per input and mix and are filed in controls by their
 * device address, whereas solo, mute and stereo link have one device value per input that is
 * mirrored into each mix through the switch maps. Client edits leave through onValueChanged
 * handlers. Device changes enter through handleMixerChange and handleBusChange, which set
 * parameters silently so that nothing is sent back.
 */
#include "device_server/models/tavra/MixerModel.h"

#include "shared/model/values/ParameterModel.h"
#include "device_server/models/common/RangeValueModelDescription.h"
#include "device_server/models/common/UacControl.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/ValueTypeNames.h"

#include <algorithm>
#include <cmath>

namespace ids = shared::treeIds;
using shared::ParameterModelBase;

namespace
{
    // The lookup of 0 and 1 that a device's value-model service starts with, the same model as
    // UsbDeviceInterface::switchValueModelId.
    constexpr int onOffValueModelId = 0;

    /** Pan on USB: pan × 256 truncated toward zero, in 2 bytes. */
    std::int16_t panToDevice (float pan)
    {
        // A pan of 1.01 scales to 258.56 and is sent as 258, and -1.01 as -258. NaN and infinity
        // become 0, and the clamp comes before the cast because converting an out-of-range double
        // to an integer is undefined.
        const auto scaled = std::isfinite (pan) ? std::trunc (double (pan) * 256.0) : 0.0;
        return std::int16_t (std::clamp (scaled, -32768.0, 32767.0));
    }
}

juce::ValueTree MixerModel::createChannelVolumeValueModel()
{
    return RangeValueModelDescription { .valType = shared::getValueTypeName<float>(), .min = -127.0, .max = 6.0,
                                          .interval = 0.1, .skew = 4.0, .displayUnit = "dB" }.toTree();
}

juce::ValueTree MixerModel::createPanValueModel()
{
    // One step of 0.01 is 2.56 device units, so neighbouring steps still differ after truncation:
    // 0.01 gives 2 and 0.02 gives 5.
    return RangeValueModelDescription { .valType = shared::getValueTypeName<float>(), .min = -127.0, .max = 127.0,
                                          .interval = 0.01, .displayUnit = "" }.toTree();
}

juce::ValueTree MixerModel::createMixVolumeValueModel()
{
    return RangeValueModelDescription { .valType = shared::getValueTypeName<float>(), .min = -127.0, .max = 0.0,
                                          .interval = 0.1, .skew = 4.0, .displayUnit = "dB" }.toTree();
}

MixerModel::MixerModel (UacLib::UacExtensionUnit* mixer_, UacLib::UacFeatureUnit* bus, juce::ValueTree& parent,
                        shared::ValueModelService& service, const Config& config, UacLib::UacStateSynchroniser* synchroniser)
    : mixer (ids::Mixer), mixerUnit (mixer_), busUnit (bus)
{
    if (mixerUnit != nullptr)
        mixerUnitId = mixerUnit->getId();

    if (busUnit != nullptr)
        busUnitId = busUnit->getId();

    const auto channelVolume = service.addValueModel (createChannelVolumeValueModel());
    const auto pan = service.addValueModel (createPanValueModel());
    const auto onOff = service.getValueModel (onOffValueModelId);
    const auto mixVolume = service.addValueModel (createMixVolumeValueModel());

    const auto mixNames = config.getMixNames();
    const auto pairs = config.getPairs();
    // Both counts are set before any mix is built or read back, because the loops that mirror
    // switches and read the controls run over them. Each pair contributes two inputs, so 4 pairs
    // give 8.
    numMixes = int (mixNames.size());
    numInputs = 2 * int (pairs.size());

    for (int m = 0; m < numMixes; ++m)
        mixer.appendChild (createMix (m, mixNames[size_t (m)], pairs, channelVolume, pan, onOff, mixVolume), nullptr);

    if (synchroniser != nullptr)
        readBack (*synchroniser);

    // Attached only after the tree is filled and read back, so listeners on the parent see the
    // finished mixer arrive as one child.
    parent.appendChild (mixer, nullptr);
}

juce::ValueTree MixerModel::createMix (int m, const juce::String& name, const std::vector<PairConfig>& pairs,
                                       const shared::ValueModelPtr& channelVolume, const shared::ValueModelPtr& pan,
                                       const shared::ValueModelPtr& onOff, const shared::ValueModelPtr& mixVolume)
{
    juce::ValueTree mix (ids::Mix);
    mix.setProperty (ids::index, m, nullptr);
    mix.setProperty (ids::name, name, nullptr);

    // Only the cue mixes have a bus of their own.
    if (m > 0)
    {
        // Buses take two consecutive channels: mix 1 uses 3 and 4, mix 2 uses 5 and 6. The
        // parameters are filed under the first of the two, which is the address handleBusChange
        // looks up.
        const auto firstBusChannel = std::uint8_t (2 * m + 1);
        auto& volume = controls.create<float> (mix, mixVolume, "Vol", busUnitId, busVolumeSelector, firstBusChannel);
        auto& mute = controls.create<int> (mix, onOff, "Mute", busUnitId, busMuteSelector, firstBusChannel);

        if (busUnit != nullptr)
        {
            volume.onValueChanged = [this, m] (float dB) { setBusVolume (m, dB); };
            mute.onValueChanged = [this, m] (int value) { setBusMute (m, value); };
        }
    }

    // Declared outside the loop because an even input opens a pair and the odd input after it
    // joins the same one. Input 5, for example, becomes the right channel of pair 2.
    juce::ValueTree pair;

    for (int c = 0; c < numInputs; ++c)
    {
        const auto& pairConfig = pairs[size_t (c / 2)];

        if (c % 2 == 0)
        {
            pair = juce::ValueTree (ids::Pair);
            pair.setProperty (ids::index, c / 2, nullptr);
            pair.setProperty (ids::groupIndex, pairConfig.groupIndex, nullptr);
            pair.setProperty (ids::name, pairConfig.name, nullptr);

            auto link = std::make_unique<shared::ParameterModel<int>> (pair, onOff, "StereoLink");

            // The handler passes the input channel without the mix, since the link has one device
            // value however many mixes show it.
            if (mixerUnit != nullptr)
                link->onValueChanged = [this, c] (int value) { writeSwitch (stereoLinks, stereoLinkSelector, c, value); };

            // The map takes ownership and keeps the parameter alive after this method returns. The
            // entry exists for even inputs only, which handleMixerChange relies on to skip the odd
            // ones.
            stereoLinks[indexOf (c, m)] = std::move (link);
            mix.appendChild (pair, nullptr);
        }

        pair.appendChild (createChannel (m, c, c % 2 == 0 ? pairConfig.leftName : pairConfig.rightName,
                                         channelVolume, pan, onOff), nullptr);
    }

    return mix;
}

juce::ValueTree MixerModel::createChannel (int m, int c, const juce::String& name, const shared::ValueModelPtr& channelVolume,
                                           const shared::ValueModelPtr& panModel, const shared::ValueModelPtr& onOff)
{
    juce::ValueTree channel (ids::Channel);
    channel.setProperty (ids::index, c, nullptr);
    channel.setProperty (ids::name, name, nullptr);

    // Volume and pan are addressed by input and mix combined, unlike the switches below, which use
    // the input alone. The address is sent as 8 bits, so inputs times mixes may be at most 256.
    const auto deviceChannel = std::uint8_t (indexOf (c, m));
    auto& volume = controls.create<float> (channel, channelVolume, "Vol", mixerUnitId, volumeSelector, deviceChannel);
    auto& pan = controls.create<float> (channel, panModel, "Pan", mixerUnitId, panSelector, deviceChannel);
    auto solo = std::make_unique<shared::ParameterModel<int>> (channel, onOff, "Solo");
    auto mute = std::make_unique<shared::ParameterModel<int>> (channel, onOff, "Mute");

    // Without a mixer unit the parameters are still created but get no handlers. The handlers, and
    // writeSwitch behind them, dereference mixerUnit unchecked and depend on this condition.
    if (mixerUnit != nullptr)
    {
        volume.onValueChanged = [this, deviceChannel] (float dB)
        {
            UacControl (*mixerUnit, volumeSelector, deviceChannel).write32 (UacControl::toFixedPoint (dB));
        };

        pan.onValueChanged = [this, deviceChannel] (float value)
        {
            UacControl (*mixerUnit, panSelector, deviceChannel).write16 (panToDevice (value));
        };

        solo->onValueChanged = [this, c] (int value) { writeSwitch (solos, soloSelector, c, value); };
        mute->onValueChanged = [this, c] (int value) { writeSwitch (mutes, muteSelector, c, value); };
    }

    solos[indexOf (c, m)] = std::move (solo);
    mutes[indexOf (c, m)] = std::move (mute);
    return channel;
}

void MixerModel::readBack (UacLib::UacStateSynchroniser& synchroniser)
{
    if (mixerUnit != nullptr)
    {
        // The unit's controls are no channel × selector grid, so the model reads them itself, now and
        // whenever the synchroniser reads everything back.
        synchroniser.addHandler (mixerUnitId, 0, {}, [this] (UacLib::UacUnitControlId id) { handleMixerChange (id); },
                                 [this] { readMixerControls(); });
        readMixerControls();
    }

    // The count has to reach the second channel of the last bus when counting from 0. With 3 mixes
    // that channel is 6, so 7 channels are registered.
    if (busUnit != nullptr)
        synchroniser.addHandler (busUnitId, std::uint16_t (2 * numMixes + 1), { busMuteSelector, busVolumeSelector },
                                 [this] (UacLib::UacUnitControlId id) { handleBusChange (id); });
}

void MixerModel::readMixerControls()
{
    // Goes through the change handler, so a full read and a single change record follow the same
    // path. With 8 inputs that makes 8 solo, 8 mute and 4 link reads, as odd inputs have no link
    // entry.
    for (int c = 0; c < numInputs; ++c)
        for (auto selector : { stereoLinkSelector, soloSelector, muteSelector })
            handleMixerChange ({ mixerUnitId, std::uint16_t (c), selector });

    // Here the channel number runs over each input of each mix: 8 inputs and 3 mixes give 24
    // addresses, each with a volume and a pan.
    for (int n = 0; n < numInputs * numMixes; ++n)
    {
        handleMixerChange ({ mixerUnitId, std::uint16_t (n), volumeSelector });
        handleMixerChange ({ mixerUnitId, std::uint16_t (n), panSelector });
    }
}

void MixerModel::handleMixerChange (UacLib::UacUnitControlId id)
{
    if (mixerUnit == nullptr)
        return;

    const UacControl control (*mixerUnit, id.controlSelector, std::uint8_t (id.channel));

    // What id.channel means depends on the selector: an input for the switches, a combined input
    // and mix address for volume and pan. The switches are therefore sorted out first.
    if (auto* map = switchMapFor (id.controlSelector))
    {
        // Solo, mute and link live once per input channel (links on a pair's first channel only).
        if (! map->contains (indexOf (id.channel, 0)))
            return;

        if (const auto raw = control.read32())
            setInAllMixes (*map, id.channel, *raw);

        return;
    }

    if (id.controlSelector != volumeSelector && id.controlSelector != panSelector)
        return;

    auto* parameter = controls.find ({ mixerUnitId, id.channel, id.controlSelector });

    if (parameter == nullptr)
        return;

    // If the read fails, the parameter keeps its previous value.
    if (const auto raw = control.read32())
        parameter->setValue (UacControl::levelFromDevice (*raw), ParameterModelBase::silent);
}

void MixerModel::handleBusChange (UacLib::UacUnitControlId id)
{
    if (busUnit == nullptr)
        return;

    // Filed under each bus's first channel only, so the second channel of a bus is not followed.
    auto* parameter = controls.find ({ busUnitId, id.channel, id.controlSelector });

    if (parameter == nullptr)
        return;

    const UacControl control (*busUnit, id.controlSelector, std::uint8_t (id.channel));

    if (id.controlSelector == busMuteSelector)
    {
        if (const auto raw = control.read32())
            parameter->setValue (int (*raw), ParameterModelBase::silent);
    }
    else if (id.controlSelector == busVolumeSelector)
    {
        if (const auto raw = control.read16())
            parameter->setValue (UacControl::fromFixedPoint (*raw), ParameterModelBase::silent);
    }
}

// These three change only what the mixes show; nothing is written to the device.
void MixerModel::setSoloInAllMixes (int channel, int value)        { setInAllMixes (solos, channel, value); }
void MixerModel::setMuteInAllMixes (int channel, int value)        { setInAllMixes (mutes, channel, value); }
void MixerModel::setStereoLinkInAllMixes (int channel, int value)  { setInAllMixes (stereoLinks, channel, value); }

void MixerModel::setInAllMixes (SwitchMap& map, int channel, int value)
{
    // Inputs without an entry are passed over, as odd ones are for the stereo link. Setting
    // silently matters because a normal change would call writeSwitch, which calls this method
    // again.
    for (int m = 0; m < numMixes; ++m)
        if (const auto found = map.find (indexOf (channel, m)); found != map.end())
            found->second->setValue (value, ParameterModelBase::silent);
}

MixerModel::SwitchMap* MixerModel::switchMapFor (std::uint8_t selector)
{
    switch (selector)
    {
        case soloSelector:       return &solos;
        case muteSelector:       return &mutes;
        case stereoLinkSelector: return &stereoLinks;
        default:                 return nullptr;
    }
}

void MixerModel::writeSwitch (SwitchMap& map, std::uint8_t selector, int channel, int value)
{
    // Any non-zero value becomes 1, so 2 is sent and mirrored as 1.
    const int sent = value != 0 ? 1 : 0;

    // The device keeps one value per input channel: every mix shows it once the device took it (a
    // refused one is put back).
    if (UacControl (*mixerUnit, selector, std::uint8_t (channel)).write32 (sent))
        setInAllMixes (map, channel, sent);
}

void MixerModel::setBusVolume (int mix, float dB)
{
    if (busUnit == nullptr)
        return;

    // Both channels of the bus, the second also when the first failed.
    for (auto channel : { 2 * mix + 1, 2 * mix + 2 })
        UacControl (*busUnit, busVolumeSelector, std::uint8_t (channel)).write32 (UacControl::toFixedPoint (dB));
}

void MixerModel::setBusMute (int mix, int value)
{
    if (busUnit == nullptr)
        return;

    // As with the volume, both bus channels are written so that left and right stay alike,
    // although only the first has a parameter.
    for (auto channel : { 2 * mix + 1, 2 * mix + 2 })
        UacControl (*busUnit, busMuteSelector, std::uint8_t (channel)).write32 (value);
}
