/*
 * Builds a value tree of output channels and keeps its parameters and the device's controls in
 * step in both directions. The constructor adds the value models, builds one node per row of a
 * fixed channel table and only then registers the read-back handlers. A client's change runs
 * through a parameter's onValueChanged into write(); a reported change arrives as a control id,
 * which finds its parameter in the shared control map and sets it silently, so that it is not sent
 * out again. Headphone volumes go through a code table, the other levels and the delays as
 * fixed-point numbers.
 */
#include "device_server/models/tavra/TeskOutputControlModel.h"

#include "device_server/models/common/RangeValueModelDescription.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/ValueTypeNames.h"

#include <algorithm>
#include <cmath>

using shared::ParameterModelBase;
using Fixed = UacControl;

namespace
{
    enum class Kind { master, speaker, headphone };

    // The position of a row is the channel number, used both for the node's index and for its
    // controls. Reordering the rows would send changes to other outputs; row 0 has to stay the
    // master and rows 17 and 18 the headphones, to agree with masterChannel and
    // firstHeadphoneChannel.
    struct ChannelInfo
    {
        const char* name;
        int groupIndex;         // -1: the stereo pair, in the front and the stereo groups
        // -1 for the headphones; for the master and the speakers it equals the row number.
        int outputId;
        Kind kind;
    };

    // Speaker groups: 0 height, 1 side, 2 front, 3 subwoofers, 4 the stereo pair; 5 and 6 are none.
    constexpr ChannelInfo channelTable[TeskOutputControlModel::numChannels] {
        { "MASTER", 6, 0, Kind::master },
        { "L", -1, 1, Kind::speaker }, { "R", -1, 2, Kind::speaker }, { "C", 2, 3, Kind::speaker }, { "SUB", 3, 4, Kind::speaker },
        { "LS", 1, 5, Kind::speaker }, { "RS", 1, 6, Kind::speaker }, { "LRS", 1, 7, Kind::speaker },
        { "RRS", 1, 8, Kind::speaker }, { "LW", 1, 9, Kind::speaker }, { "RW", 1, 10, Kind::speaker },
        { "LTF", 0, 11, Kind::speaker }, { "RTF", 0, 12, Kind::speaker }, { "LTM", 0, 13, Kind::speaker },
        { "RTM", 0, 14, Kind::speaker }, { "LTR", 0, 15, Kind::speaker }, { "RTR", 0, 16, Kind::speaker },
        { "HP1", 5, -1, Kind::headphone }, { "HP2", 5, -1, Kind::headphone }
    };

    // The property is a plain number except for L and R, which get the array 2 and 4, so whoever
    // reads it has to accept both types.
    juce::var groupIndexOf (const ChannelInfo& info)
    {
        if (info.groupIndex >= 0)
            return info.groupIndex;

        return juce::Array<juce::var> { 2, 4 };
    }

    constexpr std::array<int32_t, 101> makeVolumeCodeTable()
    {
        std::array<int32_t, 101> table {};

        // Integer arithmetic does the rounding: i = 5 gives 210 / 10 = 21 for 20.5. The two halves
        // meet without a jump, as i = 50 gives 2055 / 10 = 205 and i = 51 gives 206; i = 100 gives
        // 255. The codes rise strictly, so a code stands for one volume at most and the reverse
        // search has a single answer.
        for (int i = 0; i <= 100; ++i)
            table[size_t (i)] = i <= 50 ? (41 * i + 5) / 10 : 155 + i;

        return table;
    }
}

const std::array<int32_t, 101> TeskOutputControlModel::kVolumeCodeTable = makeVolumeCodeTable();

int32_t TeskOutputControlModel::headphoneCodeFor (float dB) noexcept
{
    // NaN and both infinities count as -100 dB. They are replaced here because converting them to
    // int further down would be undefined.
    const auto whole = std::isfinite (dB) ? std::trunc (dB) : -100.0f;
    // -49.7 truncates to -49, index 51, code 206; -0.5 becomes 0, index 100, code 255. The clamp
    // keeps the index within the table, so +6 dB ends at 100 as well.
    const auto index = (int) std::clamp (whole, -100.0f, 0.0f) + 100;
    return kVolumeCodeTable[size_t (index)];
}

std::optional<float> TeskOutputControlModel::headphoneVolumeFor (int32_t code) noexcept
{
    // Code 206 is found at position 51 and gives -49 dB. The table begins 0, 4, 8, so code 1
    // matches nothing; it is not rounded to a neighbour.
    const auto found = std::find (kVolumeCodeTable.begin(), kVolumeCodeTable.end(), code);

    if (found == kVolumeCodeTable.end())
        return std::nullopt;

    return float (std::distance (kVolumeCodeTable.begin(), found) - 100);
}

//==============================================================================
struct TeskOutputControlModel::ValueModels
{
    // Handed to buildChannel so that channels of the same kind share one model instead of adding
    // their own to the service.
    shared::ValueModelPtr onOff, level, trim, masterDelay, speakerDelay, dimAttenuation, headphoneVolume;
};

TeskOutputControlModel::TeskOutputControlModel (UacLib::UacAudioUnitBase* output, UacLib::UacAudioUnitBase* solo,
                                                juce::ValueTree& parent, shared::ValueModelService& service,
                                                UacLib::UacStateSynchroniser* synchroniser)
    : outputs (shared::treeIds::Outputs),
      outputUnit (output),
      soloUnit (solo),
      outputUnitId (output != nullptr ? output->getId() : 0),
      soloUnitId (solo != nullptr ? solo->getId() : 0)
{
    using shared::valueTypeNames::floatType;

    ValueModels models;
    auto add = [&service] (const RangeValueModelDescription& description) { return service.addValueModel (description.toTree()); };

    models.trim = add ({ .valType = floatType, .min = -12.0, .max = 12.0, .defaultValue = 0.0, .interval = 0.1, .displayUnit = "dB" });
    models.masterDelay = add ({ .valType = floatType, .min = 0.0, .max = 100.0, .defaultValue = 0.0, .interval = 1.0, .displayUnit = "mS" });
    models.speakerDelay = add ({ .valType = floatType, .min = 0.0, .max = 75.0, .defaultValue = 0.0, .interval = 0.01, .displayUnit = "mS" });
    models.dimAttenuation = add ({ .valType = floatType, .min = -40.0, .max = 0.0, .defaultValue = -10.0, .interval = 1.0, .skew = 4.0,
                                   .displayUnit = "dB" });
    models.headphoneVolume = add ({ .valType = floatType, .min = -100.0, .max = 0.0, .defaultValue = -100.0, .interval = 1.0, .skew = 2.5,
                                    .displayUnit = "dB" });

    // A ValueTree is a reference to shared data, so the channel nodes added to outputs further
    // down appear under the parent too.
    if (parent.isValid())
        parent.appendChild (outputs, nullptr);

    // These two are fetched by number and not added here, so the service must already hold the
    // on/off model as 0 and the level model as 1.
    models.onOff = service.getValueModel (0);
    models.level = service.getValueModel (1);

    for (int index = 0; index < numChannels; ++index)
        buildChannel (index, models);

    // Registration comes after the channels are built, so that a report finds its parameter
    // already filed.
    if (synchroniser == nullptr)
        return;

    // Covers all 19 channels for each of the six selectors, even combinations without a parameter,
    // such as dim on a speaker. handleDeviceChange drops those when the lookup finds nothing.
    if (outputUnit != nullptr)
        synchroniser->addHandler (outputUnitId, numChannels,
                                  { muteSelector, volumeSelector, delaySelector, dimSelector, dimAttenuationSelector, delayBypassSelector },
                                  [this] (UacLib::UacUnitControlId id) { handleDeviceChange (id); });

    // Channel 0 is the count of soloed outputs and channels 1 to 16 are the speakers; the
    // headphones, 17 and 18, have no solo.
    if (soloUnit != nullptr)
        synchroniser->addHandler (soloUnitId, numSoloChannels, { soloSelector },
                                  [this] (UacLib::UacUnitControlId id) { handleSoloChange (id); });
}

TeskOutputControlModel::~TeskOutputControlModel() = default;

// The helper lambdas create a parameter and file it under unit id, selector and channel, the key
// by which the read-back handlers find it again. The onValueChanged functions stay in use after
// this call returns, so they copy the selector, the index and the unit; only the helpers
// themselves, which run within the call, may capture everything by reference.
void TeskOutputControlModel::buildChannel (int index, const ValueModels& models)
{
    const auto& info = channelTable[index];
    const auto channel = uint8_t (index);

    juce::ValueTree node (shared::treeIds::Channel, { { shared::treeIds::index, index },
                                                      { shared::treeIds::name, info.name },
                                                      { shared::treeIds::groupIndex, groupIndexOf (info) },
                                                      { shared::treeIds::outputId, info.outputId } });
    outputs.appendChild (node, nullptr);

    // The master carries no outputType at all; a client has to treat the missing property as its
    // own case.
    if (info.kind != Kind::master)
        node.setProperty (shared::treeIds::outputType, info.kind == Kind::headphone ? 1 : 0, nullptr);

    const bool hasOutput = outputUnit != nullptr, hasSolo = soloUnit != nullptr;

    // Each handler only when its unit is there: otherwise the parameter never reaches a device.
    auto level = [&] (const char* name, const shared::ValueModelPtr& model, uint8_t selector)
    {
        auto& p = controls.create<float> (node, model, name, outputUnitId, selector, channel);

        if (hasOutput)
            p.onValueChanged = [this, selector, index] (float dB) { write (outputUnit, selector, index, Fixed::toFixedPoint (dB)); };
    };

    auto onOff = [&] (const char* name, UacLib::UacAudioUnitBase* unit, uint8_t unitId, uint8_t selector)
    {
        auto& p = controls.create<int> (node, models.onOff, name, unitId, selector, channel);

        if (unit != nullptr)
            p.onValueChanged = [this, unit, selector, index] (int v) { write (unit, selector, index, v); };
    };

    auto delay = [&] (const shared::ValueModelPtr& model)
    {
        auto& p = controls.create<float> (node, model, "Dly", outputUnitId, delaySelector, channel);

        if (hasOutput)
            p.onValueChanged = [this, index] (float ms)
            {
                juce::Logger::writeToLog (juce::String::formatted (index == masterChannel ? "master (%d) dly: %f" : "output (%d) dly: %f",
                                                                   index, (double) ms));
                write (outputUnit, delaySelector, index, Fixed::toFixedPoint (ms));
            };
    };

    // Master volume, speaker trim and headphone volume all sit on volumeSelector and differ only
    // by channel, which is why the read-back has to look at the channel to choose the conversion.
    switch (info.kind)
    {
        case Kind::master:
        {
            level ("Vol", models.level, volumeSelector);
            onOff ("Mute", outputUnit, outputUnitId, muteSelector);

            // Filed under the same selector as the speakers' solo switches, but on channel 0,
            // where the device gives a number of outputs and not a switch.
            auto& soloActive = controls.create<int> (node, models.onOff, "SoloAct", soloUnitId, soloSelector, channel);

            // With a last count of 3, a client's 1 is answered by silently setting 3 again. A 0 is
            // sent, and the count drops to 0 only if write() reports success.
            if (hasSolo)
                soloActive.onValueChanged = [this, &soloActive] (int v)
                {
                    // Writing 0 clears every solo, so the count is 0 once that went through. The device
                    // keeps the count itself: any other value sends nothing and the parameter goes back
                    // to the count, so that the writer's mirror does not keep a value the device lacks.
                    if (v != 0)
                        soloActive.setValue (lastSoloCount, ParameterModelBase::silent);
                    else if (write (soloUnit, soloSelector, masterChannel, 0))
                        lastSoloCount = 0;
                };

            onOff ("Dim", outputUnit, outputUnitId, dimSelector);
            level ("DimAtten", models.dimAttenuation, dimAttenuationSelector);
            delay (models.masterDelay);
            break;
        }

        case Kind::speaker:
        {
            level ("Trim", models.trim, volumeSelector);
            onOff ("Mute", outputUnit, outputUnitId, muteSelector);
            onOff ("Solo", soloUnit, soloUnitId, soloSelector);
            delay (models.speakerDelay);

            auto& delayOn = controls.create<int> (node, models.onOff, "DlyOn", outputUnitId, delayBypassSelector, channel);

            if (hasOutput)
                delayOn.onValueChanged = [this, index] (int on)
                {
                    // The device's control is the bypass flag: the inverse of "on".
                    const auto bypass = on == 0 ? 1 : 0;
                    juce::Logger::writeToLog (juce::String::formatted ("output (%d) dly bypass: %f", index, (double) bypass));
                    write (outputUnit, delayBypassSelector, index, bypass);
                };
            break;
        }

        case Kind::headphone:
        {
            // Does not use level(), as that would send a fixed-point number where the headphone
            // channels take a code from the table.
            auto& volume = controls.create<float> (node, models.headphoneVolume, "Vol", outputUnitId, volumeSelector, channel);

            if (hasOutput)
                volume.onValueChanged = [this, index] (float dB) { write (outputUnit, volumeSelector, index, headphoneCodeFor (dB)); };

            onOff ("Mute", outputUnit, outputUnitId, muteSelector);
            break;
        }
    }
}

// Dereferences the unit without a check, so a handler that calls it may be installed only when its
// unit exists. The result matters to the clearing of the solos, which must not reset the count
// after a failed write.
bool TeskOutputControlModel::write (UacLib::UacAudioUnitBase* unit, uint8_t selector, int channel, int32_t value)
{
    return UacControl (*unit, selector, uint8_t (channel)).write32 (value);
}

//==============================================================================
void TeskOutputControlModel::handleDeviceChange (UacLib::UacUnitControlId id)
{
    // The id is the key the parameter was filed under in buildChannel; a report for a control
    // without a parameter ends here, before anything is requested from the device.
    auto* parameter = controls.find (id);

    if (parameter == nullptr || outputUnit == nullptr)
        return;

    const auto channel = uint8_t (id.channel);
    const auto selector = id.controlSelector;
    const bool isSpeakerOrMaster = id.channel < firstHeadphoneChannel;

    // A failed read publishes nothing: the request layer would hand back zeros.
    auto read32 = [&] { return UacControl (*outputUnit, selector, channel).read32(); };

    switch (selector)
    {
        case muteSelector:
            if (const auto raw = read32())
                parameter->setValue (int (*raw), ParameterModelBase::silent);
            break;

        case volumeSelector:
            if (const auto raw = read32())
            {
                // Channels 0 to 16 carry a level, 17 and 18 a table code. A code that is not in
                // the table leaves the last published volume standing.
                if (isSpeakerOrMaster)
                    parameter->setValue (Fixed::levelFromDevice (*raw), ParameterModelBase::silent);
                else if (const auto dB = headphoneVolumeFor (*raw))
                    parameter->setValue (*dB, ParameterModelBase::silent);
            }
            break;

        case delaySelector:
            // For a headphone channel the conditional yields an empty optional without calling
            // read32, so no request goes out. The two dim cases below work the same way.
            if (const auto raw = isSpeakerOrMaster ? read32() : std::nullopt)
                parameter->setValue (Fixed::fromFixedPoint (*raw), ParameterModelBase::silent);
            break;

        case dimSelector:
            if (const auto raw = isSpeakerOrMaster ? read32() : std::nullopt)
                parameter->setValue (int (*raw), ParameterModelBase::silent);
            break;

        case dimAttenuationSelector:
            if (const auto raw = isSpeakerOrMaster ? read32() : std::nullopt)
                parameter->setValue (Fixed::levelFromDevice (*raw), ParameterModelBase::silent);
            break;

        case delayBypassSelector:
            if (isSpeakerOrMaster)
                if (const auto bypass = UacControl (*outputUnit, selector, channel).read8())
                    parameter->setValue (*bypass == 0 ? 1 : 0, ParameterModelBase::silent);
            break;

        default:
            break;
    }
}

void TeskOutputControlModel::handleSoloChange (UacLib::UacUnitControlId id)
{
    auto* parameter = controls.find (id);

    if (parameter == nullptr || soloUnit == nullptr || id.controlSelector != soloSelector)
        return;

    const auto raw = UacControl (*soloUnit, soloSelector, uint8_t (id.channel)).read32();

    // After a failed read both the parameter and the remembered count keep their last values.
    if (! raw)
        return;

    parameter->setValue (int (*raw), ParameterModelBase::silent);

    // On channel 0 the value is the count, kept so that a client's write to "SoloAct" can be
    // turned back to it. A reading of 2 sets both the parameter and lastSoloCount to 2.
    if (id.channel == masterChannel)
    {
        lastSoloCount = int (*raw);
        juce::Logger::writeToLog (juce::String::formatted ("SoloCount: %i", lastSoloCount));
    }
}
