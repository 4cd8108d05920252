#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <vector>

/** The speaker groups of the main product's monitor outputs, from each output's "groupIndex": a group id,
    an array of them (the output is in each), or 5 for none. The master output (index 0) is in no group.
*/
class SpeakerGroupHelper
{
public:
    explicit SpeakerGroupHelper (const juce::ValueTree& outputs);

    /** Group id -> output indexes, in output order. */
    const std::map<int, std::vector<int>>& getGroups() const noexcept   { return groups; }

    /** The output indexes of a group; none for an unknown group. */
    std::vector<int> getOutputIndexes (int groupId) const;

    /** The first output with the index, or an invalid tree. */
    juce::ValueTree findOutput (int outputIndex) const;

    /** "HEIGHTS", "SIDES", "FRONT", "SUBS", "STEREO" for 0 to 4, else empty. */
    static juce::String getGroupName (int groupId);

    static constexpr int noGroup = 5;

private:
    juce::ValueTree outputs;
    std::map<int, std::vector<int>> groups;
};
