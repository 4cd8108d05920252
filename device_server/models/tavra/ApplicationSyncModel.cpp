/*
 * Publishes a small node through which clients share which window has the focus. The constructor
 * attaches the node and creates its one parameter on a newly registered range model; no object
 * keeps hold of that parameter, so its state lives in the tree alone.
 */
#include "device_server/models/tavra/ApplicationSyncModel.h"

#include "device_server/models/common/RangeValueModelDescription.h"
#include "shared/model/values/ParameterModel.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/ValueTypeNames.h"

ApplicationSyncModel::ApplicationSyncModel (juce::ValueTree& parent, shared::ValueModelService& service)
    : node (shared::treeIds::ApplicationSync)
{
    // An invalid parent is skipped because JUCE asserts when a child is added to an invalid tree.
    // The node is still built and can be fetched with getNode.
    if (parent.isValid())
        parent.appendChild (node, nullptr);

    // Made only for its node: the parameter is the clients' to share, with no handler here.
    shared::ParameterModel<int> (node, createFocusWindowValueModel (service), "curFocusWindow");
}

shared::ValueModelPtr ApplicationSyncModel::createFocusWindowValueModel (shared::ValueModelService& service)
{
    return service.addValueModel (RangeValueModelDescription { .valType = shared::valueTypeNames::intType, .min = 0.0, .max = 2.0,
                                                                 .defaultValue = 0.0, .interval = 1.0 }.toTree());
}

std::unique_ptr<ApplicationSyncModel> createApplicationSyncModel (juce::ValueTree& parent, shared::ValueModelService& service)
{
    return std::make_unique<ApplicationSyncModel> (parent, service);
}
