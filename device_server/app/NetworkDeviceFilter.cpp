/*
 * Walks a watched tree down to its device nodes and passes them to two callbacks. An added child
 * starts a new walk from the top, so a device that came without its "State" is found once that
 * child arrives. A removed child is walked by itself, as it is no longer below the watched tree.
 */
#include "device_server/app/NetworkDeviceFilter.h"

#include "shared/model/tree/TreeIds.h"

namespace treeIds = shared::treeIds;

NetworkDeviceFilter::NetworkDeviceFilter (const juce::ValueTree& treeToWatch, std::vector<int> ids, Callback added, Callback removed)
    : watched (treeToWatch), wantedIds (std::move (ids)), onAdded (std::move (added)), onRemoved (std::move (removed))
{
    watched.addListener (this);
}

NetworkDeviceFilter::~NetworkDeviceFilter()
{
    watched.removeListener (this);
}

void NetworkDeviceFilter::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    scan (watched);
}

void NetworkDeviceFilter::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    reportRemoved (child);
}

void NetworkDeviceFilter::scan (const juce::ValueTree& node)
{
    // The walk ends at a device: nothing nested inside one is searched.
    if (node.hasType (treeIds::Device))
    {
        check (node);
        return;
    }

    for (const auto& child : node)
        scan (child);
}

void NetworkDeviceFilter::check (const juce::ValueTree& device)
{
    if (! device.hasProperty (treeIds::pid))
        return;

    const auto pid = static_cast<int> (device[treeIds::pid]);

    // An id of 0x12348001 has 0x8001 as its low half, which becomes -32767 and matches that pid,
    // not 32769.
    for (const auto id : wantedIds)
        if (static_cast<juce::int16> (id & 0xffff) == pid && device.getChildWithName (treeIds::State).isValid() && onAdded)
            onAdded (device);
}

void NetworkDeviceFilter::reportRemoved (const juce::ValueTree& node)
{
    if (node.hasType (treeIds::Device))
    {
        if (node.hasProperty (treeIds::pid) && onRemoved)
            onRemoved (node);

        return;
    }

    // A removed server node takes its devices with it: they are gone for the listener as well.
    for (const auto& child : node)
        reportRemoved (child);
}
