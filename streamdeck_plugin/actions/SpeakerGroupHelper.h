#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <vector>

/** The device's speaker groups as the plug-in's actions name and colour them: group index to the
    indexes of its outputs, read once from the outputs' "groupIndex" (a number, or an array of them for
    an output in several groups; outputs without one belong to none).
*/
class SpeakerGroupHelper
{
public:
    explicit SpeakerGroupHelper (juce::ValueTree outputs);

    const juce::ValueTree& getOutputs() const noexcept  { return outputs; }
    const std::map<int, std::vector<int>>& getGroups() const noexcept  { return groups; }

    /** The group's output indexes, in the outputs' order; empty for a group that is not there. */
    std::vector<int> getOutputIndexes (int group) const;

    /** The first group, in ascending order, that holds the output; -1 when none does. */
    int findGroupOf (int outputIndex) const;

    static juce::String getGroupName (int group);
    static juce::String getGroupColour (int group);

private:
    juce::ValueTree outputs;
    std::map<int, std::vector<int>> groups;
};
