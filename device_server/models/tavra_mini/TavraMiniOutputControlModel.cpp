/*
 * Builds one tree node per output from a fixed table and binds its parameters to device addresses.
 * The constructor registers the value models first, since the parameters are created on them, then
 * attaches the empty subtree and fills it channel by channel. Row 0 takes the global addresses;
 * the later rows take output-channel addresses whose instance follows from the row's position.
 * Once built, the parameter set alone carries values in both directions.
 */
#include "device_server/models/tavra_mini/TavraMiniOutputControlModel.h"

#include "device_server/models/common/RangeValueModelDescription.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/ValueTypeNames.h"

#include <array>

namespace ids = shared::treeIds;
using Encoding = MaronelDeviceParameters::Encoding;

namespace
{
    constexpr std::uint8_t outputChannelType = 2, globalType = 5;

    enum OutputParameter : std::uint8_t { mute = 1, trim = 2, delay = 3, solo = 4, delayOn = 56 };
    enum GlobalParameter : std::uint8_t { masterDelay = 0, masterMute = 1, masterVolume = 3, dim = 7, dimAttenuation = 8 };

    struct ChannelDescription
    {
        const char* name;
        int groupIndex, outputId;
        bool hasSolo;
    };

    // The order of the rows matters: the constructor treats row 0 as the master and derives a
    // speaker's device instance from its row, not from outputId. SUB, in row 3, is therefore
    // instance 2 although its outputId is 4. Moving or inserting a row changes which device
    // channel is addressed.
    const std::array<ChannelDescription, TavraMiniOutputControlModel::numChannels> channels {{
        { "MASTER", 6, 0, false },
        { "L",      4, 1, true },
        { "R",      4, 2, true },
        { "SUB",    3, 4, false }
    }};

    int global (std::uint8_t parameterId)                          { return MaronelDeviceControlsManager::packId (globalType, parameterId, 0); }
    int output (std::uint8_t parameterId, std::uint8_t instance)   { return MaronelDeviceControlsManager::packId (outputChannelType, parameterId, instance); }
}

TavraMiniOutputControlModel::TavraMiniOutputControlModel (juce::ValueTree state, shared::ValueModelService& service,
                                                          MaronelDeviceControlsManager& controls, MaronelDeviceSynchroniser* synchroniser)
    : outputs (ids::Outputs),
      parameters (controls, synchroniser)
{
    using shared::valueTypeNames::floatType;
    auto add = [&service] (const RangeValueModelDescription& description) { return service.addValueModel (description.toTree()); };

    // Trim travels as a level in steps of 1/256 dB, so -12 dB is written as -3072. A step of 0.1
    // dB is 25.6 units and is rounded to 26, which reads back as about 0.102.
    const auto trimModel = add ({ .valType = floatType, .min = -12.0, .max = 12.0, .defaultValue = 0.0, .interval = 0.1, .displayUnit = "dB" });
    // Delays are read back as 2 unsigned bytes, which bounds the range: 100 ms is 25600 and the
    // speakers' 75 ms is 19200, both below 65536. A maximum of 256 ms or more would no longer fit
    // the read.
    const auto masterDelayModel = add ({ .valType = floatType, .min = 0.0, .max = 100.0, .defaultValue = 0.0, .interval = 1.0, .displayUnit = "mS" });
    const auto speakerDelayModel = add ({ .valType = floatType, .min = 0.0, .max = 75.0, .defaultValue = 0.0, .interval = 0.01, .displayUnit = "mS" });
    const auto dimAttenuationModel = add ({ .valType = floatType, .min = -40.0, .max = 0.0, .defaultValue = -10.0, .interval = 1.0,
                                            .skew = 4.0, .displayUnit = "dB" });

    if (state.isValid())
        state.appendChild (outputs, nullptr);

    const auto onOff = service.getValueModel (0);
    const auto level = service.getValueModel (1);

    for (int index = 0; index < numChannels; ++index)
    {
        const auto& description = channels[(size_t) index];
        juce::ValueTree channel (ids::Channel);
        channel.setProperty (ids::index, index, nullptr);
        channel.setProperty (ids::name, description.name, nullptr);
        channel.setProperty (ids::groupIndex, description.groupIndex, nullptr);
        channel.setProperty (ids::outputId, description.outputId, nullptr);
        channel.setProperty (ids::outputType, 0, nullptr);
        outputs.appendChild (channel, nullptr);

        if (index == 0)
        {
            // create hands back a reference to a parameter owned by the set, so it can be bound in
            // the same expression. With a synchroniser, bind also reads the device's value before
            // the next parameter is made.
            parameters.bind (parameters.create<float> (channel, level, "Vol"), global (masterVolume), Encoding::level());
            parameters.bind (parameters.create<int> (channel, onOff, "Mute"), global (masterMute), Encoding::value());
            parameters.create<int> (channel, onOff, "SoloAct");
            parameters.bind (parameters.create<int> (channel, onOff, "Dim"), global (dim), Encoding::value());
            parameters.bind (parameters.create<float> (channel, dimAttenuationModel, "DimAtten"), global (dimAttenuation), Encoding::level());
            parameters.bind (parameters.create<float> (channel, masterDelayModel, "Dly"), global (masterDelay), Encoding::time());
            // The master must not reach the speaker code below, where index 0 would give instance
            // -1, which becomes 255 as a byte.
            continue;
        }

        // Rows 1, 2 and 3 (L, R, SUB) become instances 0, 1 and 2.
        const auto instance = (std::uint8_t) (index - 1);
        parameters.bind (parameters.create<float> (channel, trimModel, "Trim"), output (trim, instance), Encoding::level());
        parameters.bind (parameters.create<int> (channel, onOff, "Mute"), output (mute, instance), Encoding::value());

        if (description.hasSolo)
            parameters.bind (parameters.create<int> (channel, onOff, "Solo"), output (solo, instance), Encoding::value());

        parameters.bind (parameters.create<float> (channel, speakerDelayModel, "Dly"), output (delay, instance), Encoding::time());
        // Unlike the other switches here, this one is written as a single byte, not as 4.
        parameters.bind (parameters.create<int> (channel, onOff, "DlyOn"), output (delayOn, instance), Encoding::byte());
    }
}
