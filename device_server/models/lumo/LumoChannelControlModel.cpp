/*
 * Binds the channels of one audio unit to parameters in the device tree. The constructor registers
 * the level model, creates a level and a switch per channel, and then asks the synchroniser for
 * change records. Client edits go out through the onValueChanged handlers, while device changes
 * come back through handleStateChange, which looks the parameter up by unit, channel and selector.
 */
#include "device_server/models/lumo/LumoChannelControlModel.h"

#include "device_server/models/common/RangeValueModelDescription.h"
#include "device_server/models/common/UsbDeviceInterface.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/ValueTypeNames.h"

namespace treeIds = shared::treeIds;

namespace
{
    const juce::Identifier meterGroupIdId ("MeterGroupId");
    const juce::Identifier channelType ("Channel");
}

// The numbers are min, max, default and interval, so -8 appears as both minimum and default.
// Selectors 2 to 7 are registered but have no parameter here, so handleStateChange ignores their
// records.
const LumoChannelControlModel::Layout LumoChannelControlModel::inputLayout {
    "Inputs", { "Gain", 1 }, { "48V", 0 }, -8.0, 50.0, -8.0, 0.5, std::nullopt, { 0, 1, 2, 3, 4, 5, 6, 7 }
};

const LumoChannelControlModel::Layout LumoChannelControlModel::outputLayout {
    "Outputs", { "Volume", 0 }, { "Mute", 1 }, -127.0, 0.0, -127.0, 0.2, 4.0, { 0, 1, 2 }
};

LumoChannelControlModel::LumoChannelControlModel (const Layout& l, UacLib::UacAudioUnitBase* u, juce::ValueTree& parent,
                                                  shared::ValueModelService& valueModels, int meterGroupId,
                                                  UacLib::UacStateSynchroniser* synchroniser)
    : layout (l), tree (l.type), unit (u)
{
    tree.setProperty (meterGroupIdId, meterGroupId, nullptr);
    unitId = unit != nullptr ? unit->getId() : 0;

    const auto levelModel = valueModels.addValueModel (RangeValueModelDescription { shared::valueTypeNames::floatType,
                                                                                      layout.min, layout.max, layout.defaultValue,
                                                                                      layout.interval, layout.skew, "dB" }.toTree());
    parent.appendChild (tree, nullptr);
    const auto switchModel = valueModels.getValueModel (UsbDeviceInterface::switchValueModelId);

    // Channels are 8 bits wide on the wire.
    const int channels = unit != nullptr ? juce::jmin (unit->getNumChannels(), 256) : 0;

    // The counter is an int because a uint8_t would wrap from 255 to 0 and never reach a count of
    // 256.
    for (int channel = 0; channel < channels; ++channel)
        addChannel ((uint8_t) channel, levelModel, switchModel);

    // Registered last, so the parameters exist before a record can arrive. The handler captures
    // this, so the synchroniser must not call it once the model is gone.
    if (synchroniser != nullptr && unit != nullptr)
        synchroniser->addHandler (unitId, (uint16_t) channels, layout.notifiedSelectors,
                                  [this] (UacLib::UacUnitControlId id) { handleStateChange (id); });
}

void LumoChannelControlModel::addChannel (uint8_t channel, const shared::ValueModelPtr& levelModel, const shared::ValueModelPtr& switchModel)
{
    juce::ValueTree channelTree (channelType);
    channelTree.setProperty (treeIds::index, channel, nullptr);
    tree.appendChild (channelTree, nullptr);

    const auto levelSelector = layout.level.selector, switchSelector = layout.onOff.selector;

    // Dereferencing unit is sound here because channels are created only for a non-null unit. A
    // level of -8 dB is sent as -2048.
    controls.create<float> (channelTree, levelModel, layout.level.name, unitId, levelSelector, channel).onValueChanged
        = [this, levelSelector, channel] (float dB) { UacControl (*unit, levelSelector, channel).write32 (UacControl::toFixedPoint (dB)); };

    controls.create<int> (channelTree, switchModel, layout.onOff.name, unitId, switchSelector, channel).onValueChanged
        = [this, switchSelector, channel] (int on) { UacControl (*unit, switchSelector, channel).write32 (on); };
}

void LumoChannelControlModel::handleStateChange (UacLib::UacUnitControlId id)
{
    // With a null unit no parameter was created, so the lookup ends the call before unit is
    // dereferenced below.
    auto* parameter = controls.find (id);

    if (parameter == nullptr)
        return;

    // A failed read publishes nothing: the parameter keeps what it had.
    const auto raw = UacControl (*unit, id.controlSelector, (uint8_t) id.channel).read32();

    if (! raw)
        return;

    // Silent, so that a value just read from the device is not sent back to it. A raw 2560 becomes
    // 10 dB.
    if (id.controlSelector == layout.level.selector)
        parameter->setValue (UacControl::fromFixedPoint (*raw), shared::ParameterModelBase::silent);
    else
        parameter->setValue ((int) *raw, shared::ParameterModelBase::silent);
}
