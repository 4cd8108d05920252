/*
 * Copies one meter group's node into a plain struct, so the result does not follow later changes
 * of the tree.
 */
#include "shared/model/devices/MeterGroupInfo.h"

#include "shared/model/tree/TreeIds.h"

namespace shared
{
    MeterGroupInfo readMeterGroup (const juce::ValueTree& meterGroup)
    {
        MeterGroupInfo info;
        info.name = meterGroup[treeIds::name].toString();
        info.count = (int) meterGroup[treeIds::count];
        // A missing property would convert to 0, which could be a real index.
        info.key = meterGroup.hasProperty (treeIds::key) ? (int) meterGroup[treeIds::key] : -1;

        for (const auto& meter : meterGroup)
            info.meterNames.push_back (meter[treeIds::name].toString());

        return info;
    }
}
