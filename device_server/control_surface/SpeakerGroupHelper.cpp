/*
 * Sorts the monitor outputs into speaker groups once, at construction, and answers group lookups
 * from that map, while findOutput searches the kept tree at the time of the call.
 */
#include "device_server/control_surface/SpeakerGroupHelper.h"

SpeakerGroupHelper::SpeakerGroupHelper (const juce::ValueTree& outputsNode)
    : outputs (outputsNode)
{
    for (const auto& output : outputs)
    {
        const auto index = (int) output.getProperty ("index");

        // A missing index also reads as 0, so such an output is skipped like the master.
        if (index == 0 || ! output.hasProperty ("groupIndex"))
            continue;

        const auto groupIndex = output.getProperty ("groupIndex");

        // Output 3 with the array [0, 2] is added to groups 0 and 2.
        if (const auto* ids = groupIndex.getArray())
        {
            for (const auto& id : *ids)
                groups[(int) id].push_back (index);
        }
        else if ((int) groupIndex != noGroup)
        {
            groups[(int) groupIndex].push_back (index);
        }
    }
}

std::vector<int> SpeakerGroupHelper::getOutputIndexes (int groupId) const
{
    const auto found = groups.find (groupId);
    return found != groups.end() ? found->second : std::vector<int>();
}

juce::ValueTree SpeakerGroupHelper::findOutput (int outputIndex) const
{
    return outputs.getChildWithProperty ("index", outputIndex);
}

juce::String SpeakerGroupHelper::getGroupName (int groupId)
{
    static const char* const names[] = { "HEIGHTS", "SIDES", "FRONT", "SUBS", "STEREO" };
    return juce::isPositiveAndBelow (groupId, 5) ? juce::String (names[groupId]) : juce::String();
}
