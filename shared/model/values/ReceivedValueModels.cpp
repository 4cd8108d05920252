/*
 * Mirrors the children of a device's "VMs" node into the service: bind registers them all, then
 * tree callbacks register again the description in which something changed.
 */
#include "shared/model/values/ReceivedValueModels.h"

#include "shared/model/tree/TreeIds.h"

namespace shared
{
    ReceivedValueModels::ReceivedValueModels (ValueModelService& s) : service (s) {}

    ReceivedValueModels::~ReceivedValueModels()
    {
        vms.removeListener (this);
    }

    void ReceivedValueModels::bind (const juce::ValueTree& device)
    {
        // Done before the handle is reassigned, since a ValueTree with listeners takes them along
        // to its new node.
        vms.removeListener (this);
        vms = {};
        service.clear();

        if (! device.hasType (treeIds::Device))
            return;

        vms = device.getChildWithName (treeIds::VMs);

        for (const auto& vm : vms)
            service.addValueModel (vm);

        vms.addListener (this);
    }

    void ReceivedValueModels::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
    {
        // A child placed deeper than "VMs" is only part of a description, so the search starts
        // from its parent.
        registerDescriptionHolding (parent == vms ? child : parent);
    }

    void ReceivedValueModels::registerDescriptionHolding (juce::ValueTree tree)
    {
        // The description is the child of "VMs" that holds the change; its entries are below it.
        while (tree.isValid() && tree.getParent() != vms)
            tree = tree.getParent();

        // A change on "VMs" itself climbs past the root and ends invalid, so nothing is
        // registered.
        if (tree.isValid())
            service.addValueModel (tree);
    }
}
