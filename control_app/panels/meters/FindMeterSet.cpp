/*
 * Looks up a meter set by its position together with the ids of its server node and device, and
 * fills the results only when all are found.
 */
#include "control_app/panels/meters/FindMeterSet.h"

#include "shared/model/tree/TreeQuery.h"

bool findMeterSet (const juce::ValueTree& meters, shared::MeterGroupInfo& set, juce::int64& nodeUid, int& deviceKey, int setIndex)
{
    const auto address = shared::tree::findDeviceAddress (meters);
    // An index out of range gives an invalid tree, so asking for set 1 of a node with one child
    // ends in false below.
    const auto group = meters.getChild (setIndex);

    if (! address || ! group.isValid())
        return false;

    nodeUid = address->nodeUid;
    deviceKey = address->deviceKey;
    set = shared::readMeterGroup (group);
    return true;
}
