/*
 * Turns the outputs' own group lists round into a map from group to output indexes. This happens
 * once, in the constructor, and the lookups read only that map, so later changes of membership are
 * not picked up.
 */
#include "streamdeck_plugin/actions/SpeakerGroupHelper.h"

#include "streamdeck_plugin/actions/ParameterWrite.h"

SpeakerGroupHelper::SpeakerGroupHelper (juce::ValueTree o) : outputs (std::move (o))
{
    for (const auto& output : outputs)
        for (const auto group : streamdeck::getOutputGroups (output))
            groups[group].push_back ((int) output["index"]);
}

std::vector<int> SpeakerGroupHelper::getOutputIndexes (int group) const
{
    // Uses find because operator[] would add an entry for an unknown group and is not available on
    // a const map.
    const auto found = groups.find (group);
    return found != groups.end() ? found->second : std::vector<int>();
}

int SpeakerGroupHelper::findGroupOf (int outputIndex) const
{
    for (const auto& [group, members] : groups)
        if (std::find (members.begin(), members.end(), outputIndex) != members.end())
            return group;

    return -1;
}

juce::String SpeakerGroupHelper::getGroupName (int group)
{
    switch (group)
    {
        case 0: return "HEIGHTS";
        case 1: return "SIDES";
        case 2: return "FRONTS";
        case 3: return "SUBS";
        case 4: return "STEREO";
        // Also the answer for the -1 that findGroupOf returns.
        default: return "NO GROUP";
    }
}

juce::String SpeakerGroupHelper::getGroupColour (int group)
{
    switch (group)
    {
        case 0: return "#7c63f7";
        case 1: return "#2d82d7";
        case 2: case 4: return "#572c7a";
        case 3: return "#00a177";
        default: return "#262626";
    }
}
