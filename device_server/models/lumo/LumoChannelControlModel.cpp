#include "device_server/models/lumo/LumoChannelControlModel.h"

#include "device_server/models/common/UsbDeviceInterface.h"
#include "device_server/models/common/ValueModelDescriptions.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/ValueTypeNames.h"

#include <cmath>

namespace treeIds = shared::treeIds;

namespace
{
    const juce::Identifier meterGroupIdId ("MeterGroupId");
    const juce::Identifier channelType ("Channel");

    int32_t levelToDevice (float dB)
    {
        return (int32_t) std::lround ((double) dB * 256.0);
    }
}

const LumoChannelControlModel::Layout LumoChannelControlModel::inputLayout {
    "Inputs", { "Gain", 1 }, { "48V", 0 }, -8.0, 50.0, -8.0, 0.5, 0.0, { 0, 1, 2, 3, 4, 5, 6, 7 }
};

const LumoChannelControlModel::Layout LumoChannelControlModel::outputLayout {
    "Outputs", { "Volume", 0 }, { "Mute", 1 }, -127.0, 0.0, -127.0, 0.2, 4.0, { 0, 1, 2 }
};

LumoChannelControlModel::LumoChannelControlModel (const Layout& l, UacLib::UacAudioUnitBase* u, juce::ValueTree& parent,
                                                  shared::ValueModelService& valueModels, int meterGroupId,
                                                  UacLib::UacStateSynchroniser* synchroniser)
    : tree (l.type), unit (u), layout (l)
{
    tree.setProperty (meterGroupIdId, meterGroupId, nullptr);
    unitId = unit != nullptr ? unit->getId() : 0;

    valueModelDescriptions::Properties limits { { "min", layout.min }, { "max", layout.max },
                                                { "defaultValue", layout.defaultValue }, { "interval", layout.interval } };

    if (layout.skew != 0.0)
        limits.push_back ({ "skew", layout.skew });

    limits.push_back ({ "displayUnit", "dB" });

    const auto levelModel = valueModels.addValueModel (valueModelDescriptions::makeRange (shared::valueTypeNames::floatType, limits));
    parent.appendChild (tree, nullptr);
    const auto switchModel = valueModels.getValueModel (UsbDeviceInterface::switchValueModelId);

    const int channels = unit != nullptr ? unit->getNumChannels() : 0;

    for (int channel = 0; channel < channels; ++channel)
        addChannel (channel, levelModel, switchModel);

    if (synchroniser != nullptr && unit != nullptr)
        synchroniser->addHandler (unitId, (uint16_t) channels, layout.notifiedSelectors,
                                  [this] (UacLib::UacUnitControlId id) { handleStateChange (id); });
}

LumoChannelControlModel::~LumoChannelControlModel() = default;

void LumoChannelControlModel::addChannel (int channel, const shared::ValueModelPtr& levelModel, const shared::ValueModelPtr& switchModel)
{
    juce::ValueTree channelTree (channelType);
    channelTree.setProperty (treeIds::index, channel, nullptr);
    tree.appendChild (channelTree, nullptr);

    auto level = std::make_unique<shared::ParameterModel<float>> (channelTree, levelModel, layout.level.name);
    level->constrainIncomingValues = true;
    level->onValueChanged = [this, channel, selector = layout.level.selector] (float dB) { send (selector, channel, levelToDevice (dB)); };

    auto onOff = std::make_unique<shared::ParameterModel<int>> (channelTree, switchModel, layout.onOff.name);
    onOff->constrainIncomingValues = true;
    onOff->onValueChanged = [this, channel, selector = layout.onOff.selector] (int on) { send (selector, channel, on); };

    controls[makeControlKey (unitId, layout.level.selector, channel)] = std::move (level);
    controls[makeControlKey (unitId, layout.onOff.selector, channel)] = std::move (onOff);
}

shared::ParameterModelBase* LumoChannelControlModel::getParameter (int controlKey) const
{
    const auto found = controls.find (controlKey);
    return found != controls.end() ? found->second.get() : nullptr;
}

void LumoChannelControlModel::send (uint8_t selector, int channel, int32_t value) const
{
    if (const auto status = unit->setCur32 (selector, (uint8_t) channel, value); status != UacLib::statusOk)
        juce::Logger::writeToLog ("USB Error: " + juce::String (status));
}

void LumoChannelControlModel::handleStateChange (UacLib::UacUnitControlId id)
{
    // Channels are 8 bits on the wire; a record naming a wider one names no parameter of ours.
    auto* parameter = id.channel <= 0xff ? getParameter (makeControlKey (id.unitId, id.controlSelector, id.channel)) : nullptr;

    if (parameter == nullptr)
        return;

    int32_t raw = 0;

    // A failed read publishes nothing: the parameter keeps what it had.
    if (unit->getCur32 (id.controlSelector, (uint8_t) id.channel, raw) != UacLib::statusOk)
        return;

    if (id.controlSelector == layout.level.selector)
        parameter->setValue ((float) raw / 256.0f, shared::ParameterModelBase::silent);
    else
        parameter->setValue ((int) raw, shared::ParameterModelBase::silent);
}
