/*
 * Searches a tree depth first for a Profile node that passes a test. Both public functions share
 * one walk and differ only in the test they hand to it.
 */
#include "device_server/app/ProfileNodeSearch.h"

#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

#include <functional>

namespace treeIds = shared::treeIds;

namespace
{
    void visit (const juce::ValueTree& node, const std::function<bool (const juce::ValueTree&)>& matches, juce::ValueTree& result)
    {
        if (node.hasType (treeIds::Profile) && matches (node))
        {
            result = node;
            // Ends this branch only. The callers' loops go on to the siblings, so of two slots
            // with index 3 the later one replaces the earlier in result.
            return;
        }

        for (const auto& child : node)
            visit (child, matches, result);
    }

    bool holdsIndex (const juce::ValueTree& profile, int index)
    {
        const auto position = shared::tree::findParameter (profile, "profileIndex", shared::tree::Match::last);
        // A slot without the parameter does not match, not even for index 0.
        return position.isValid() && static_cast<int> (position[treeIds::value]) == index;
    }
}

void findProfileByIndex (const juce::ValueTree& tree, int index, juce::ValueTree& result)
{
    visit (tree, [index] (const juce::ValueTree& profile) { return holdsIndex (profile, index); }, result);
}

void findValidProfileByIndex (const juce::ValueTree& tree, int index, juce::ValueTree& result)
{
    visit (tree,
           [index] (const juce::ValueTree& profile)
           {
               const auto valid = shared::tree::findParameter (profile, "profileValid", shared::tree::Match::last);
               return holdsIndex (profile, index) && valid.isValid() && static_cast<bool> (valid[treeIds::value]);
           },
           result);
}
