/*
 * Builds a detached router node and refreshes the source parameter filed under a notice's channel
 * from the unit's source selector. The read-back is written silently, so it is not sent out again
 * as a new choice.
 */
#include "device_server/models/tavra/TeskRouterBase.h"

#include "shared/model/tree/TreeIds.h"

TeskRouterBase::TeskRouterBase (UacLib::UacAudioUnitBase* routerUnit, int key, const juce::String& name)
    : router (shared::treeIds::Router, { { shared::treeIds::key, key }, { shared::treeIds::name, name } }),
      unit (routerUnit),
      unitId (routerUnit != nullptr ? routerUnit->getId() : 0)
{
}

void TeskRouterBase::attachTo (juce::ValueTree& parent)
{
    if (parent.isValid())
        parent.appendChild (router, nullptr);
}

void TeskRouterBase::readSource (UacLib::UacUnitControlId id, std::source_location caller)
{
    // Parameters exist without a unit too, and UacControl below needs a real one.
    if (unit == nullptr)
        return;

    if (auto* source = controls.find<int> (id))
        if (const auto raw = UacControl (*unit, sourceSelector, uint8_t (id.channel)).read32 (caller))
            source->setValue (int (*raw), shared::ParameterModelBase::silent);
}
