#include "control_app/panels/meters/FindMeterSet.h"

#include "shared/model/tree/TreeIds.h"

namespace
{
    juce::ValueTree findEnclosing (juce::ValueTree tree, const juce::Identifier& type)
    {
        while (tree.isValid() && ! tree.hasType (type))
            tree = tree.getParent();

        return tree;
    }
}

bool findMeterSet (const juce::ValueTree& meters, shared::MeterGroupInfo& set, juce::int64& nodeUid, int& deviceKey, int setIndex)
{
    namespace ids = shared::treeIds;
    const auto node = findEnclosing (meters, ids::Node);

    if (! node.isValid())
        return false;

    const auto device = findEnclosing (meters, ids::Device);

    if (! device.isValid() || ! node.hasProperty (ids::uid))
        return false;

    nodeUid = (juce::int64) node[ids::uid];

    if (! device.hasProperty (ids::key))
        return false;

    deviceKey = (int) device[ids::key];
    const auto group = meters.getChild (setIndex);

    if (! group.isValid())
        return false;

    set = shared::readMeterGroup (group);
    return true;
}
