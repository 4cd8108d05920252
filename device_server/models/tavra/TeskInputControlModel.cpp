/*
 * Builds one node per input channel with its parameters and links them to the input-control unit.
 * Client changes leave through handlers set in the constructor and in addSwitch, each with the
 * encoding its control needs. Device notices come to handleDeviceChange, which finds the
 * parameter, reads the control and converts the raw value back before setting it silently. The
 * parameter map decides which combinations of channel and control exist.
 */
#include "device_server/models/tavra/TeskInputControlModel.h"

#include "device_server/models/common/RangeValueModelDescription.h"
#include "device_server/models/common/UacControl.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/ValueTypeNames.h"

namespace ids = shared::treeIds;
using shared::ParameterModelBase;

namespace
{
    constexpr int onOffValueModelId = 0;
}

juce::ValueTree TeskInputControlModel::createGainValueModel()
{
    return RangeValueModelDescription { .valType = shared::getValueTypeName<float>(), .min = 0.0, .max = 60.0,
                                          .interval = 1.0, .displayUnit = "dB" }.toTree();
}

TeskInputControlModel::TeskInputControlModel (UacLib::UacAudioUnitBase* inputUnit, juce::ValueTree& parent,
                                              shared::ValueModelService& service, UacLib::UacStateSynchroniser* synchroniser)
    : inputs (ids::Inputs), unit (inputUnit)
{
    // Without a unit the id stays 0, and the parameters are still created under it.
    if (unit != nullptr)
        unitId = unit->getId();

    const auto gainModel = service.addValueModel (createGainValueModel());
    // A ValueTree is a handle to shared data, so channels added to this node later also appear
    // under the parent.
    parent.appendChild (inputs, nullptr);
    const auto onOff = service.getValueModel (onOffValueModelId);

    for (int c = 0; c < numChannels; ++c)
    {
        juce::ValueTree channel (ids::Channel);
        channel.setProperty (ids::index, c, nullptr);
        inputs.appendChild (channel, nullptr);
        const auto ch = std::uint8_t (c);

        // Only channels 0 and 1 get these three controls; channels 2 to 17 have just polarity and
        // boost.
        if (c < numMicrophoneChannels)
        {
            auto& gain = controls.create<float> (channel, gainModel, "G", unitId, gainSelector, ch);

            if (unit != nullptr)
                gain.onValueChanged = [this, ch] (float dB) { UacControl (*unit, gainSelector, ch).write32 (UacControl::toFixedPoint (dB)); };

            addSwitch (channel, ch, "48V", phantomSelector, onOff);
            addSwitch (channel, ch, "instr", instrumentSelector, onOff);
        }

        addSwitch (channel, ch, "plrty", polaritySelector, onOff);

        // The boost is a fixed level: sent as 10 dB or nothing, in 2 bytes.
        auto& boost = controls.create<int> (channel, onOff, "boost", unitId, boostSelector, ch);

        if (unit != nullptr)
            boost.onValueChanged = [this, ch] (int on) { UacControl (*unit, boostSelector, ch).write16 (on != 0 ? boostOnValue : 0); };
    }

    // Registered once every parameter exists, so a notice has something to find. The registration
    // spans all five selectors on all 18 channels, including pairs that have no parameter, such as
    // gain on channel 5.
    if (synchroniser != nullptr && unit != nullptr)
        synchroniser->addHandler (unitId, numChannels,
                                  { gainSelector, phantomSelector, instrumentSelector, polaritySelector, boostSelector },
                                  [this] (UacLib::UacUnitControlId id) { handleDeviceChange (id); });
}

void TeskInputControlModel::addSwitch (juce::ValueTree& channel, std::uint8_t ch, const juce::String& name, Selector selector,
                                       const shared::ValueModelPtr& onOff)
{
    auto& parameter = controls.create<int> (channel, onOff, name, unitId, selector, ch);

    if (unit != nullptr)
        parameter.onValueChanged = [this, ch, selector] (int value) { UacControl (*unit, selector, ch).write32 (value); };
}

void TeskInputControlModel::handleDeviceChange (UacLib::UacUnitControlId id)
{
    if (unit == nullptr)
        return;

    // The key takes the model's own unit id, so only the channel and selector of the notice
    // matter.
    auto* found = controls.find ({ unitId, id.channel, id.controlSelector });

    // A gain notice for channel 5 ends here, before any request is sent.
    if (found == nullptr)
        return;

    const auto raw = UacControl (*unit, id.controlSelector, std::uint8_t (id.channel)).read32();

    if (! raw)
        return;

    auto& parameter = *found;

    switch (id.controlSelector)
    {
        case gainSelector:
            parameter.setValue (UacControl::fromFixedPoint (*raw), ParameterModelBase::silent);
            break;

        case phantomSelector:
        case instrumentSelector:
        case polaritySelector:
            // Switches are published just as read, matching addSwitch, which sends them
            // unconverted.
            parameter.setValue (int (*raw), ParameterModelBase::silent);
            break;

        case boostSelector:
            // Turns the level back into a switch: the 2560 sent for a set boost reads as 1, and 0
            // stays 0.
            parameter.setValue (*raw > 0 ? 1 : 0, ParameterModelBase::silent);
            break;

        default:
            break;
    }
}
