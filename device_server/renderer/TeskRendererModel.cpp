#include "device_server/renderer/TeskRendererModel.h"

#include "shared/model/values/ParameterModel.h"
#include "device_server/models/common/LookupValueModelDescription.h"
#include "device_server/models/common/UacControl.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/ValueTypeNames.h"

namespace treeIds = shared::treeIds;

TeskRendererModel::TeskRendererModel (UacLib::UacAudioUnitBase* systemUnit, juce::ValueTree& state,
                                      shared::ValueModelService& service, UacLib::UacStateSynchroniser* synchroniser)
    : unit (systemUnit), node ("Renderers")
{
    node.setProperty (treeIds::key, 0, nullptr).setProperty (treeIds::name, "Renderers", nullptr);

    // The id is the one clients know the renderer choice by; whatever held it before gives way.
    LookupValueModelDescription renderers { shared::valueTypeNames::intType, {} };
    const auto names = getRendererNames();

    for (int i = 0; i < names.size(); ++i)
        renderers.entries.emplace_back (i, names[i]);

    auto description = renderers.toTree();
    description.setProperty ("vmId", rendererValueModelId, nullptr);
    service.removeValueModel (rendererValueModelId);
    rendererValueModel = service.addValueModel (description);

    state.appendChild (node, nullptr);

    activeRenderer = std::make_unique<shared::ParameterModel<int>> (node, rendererValueModel, "ActRndr");
    activeRenderer->setValue (0, shared::ParameterModelBase::silent);

    if (synchroniser != nullptr && unit != nullptr)
        synchroniser->addHandler ((std::uint8_t) unit->getId(), 1, { activeLayoutSelector },
                                  [this] (UacLib::UacUnitControlId id) { handleDeviceChange (id); });
}

TeskRendererModel::~TeskRendererModel() = default;

juce::StringArray TeskRendererModel::getRendererNames()
{
    return { "DOLBY ATMOS RENDERER", "NONE" };
}

void TeskRendererModel::handleDeviceChange (UacLib::UacUnitControlId id)
{
    if (id.controlSelector != activeLayoutSelector || id.channel != 0)
        return;

    if (auto layout = UacControl (*unit, activeLayoutSelector, 0).read32())
        activeLayout = (int) *layout;
}
