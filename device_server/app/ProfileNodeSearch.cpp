#include "device_server/app/ProfileNodeSearch.h"

#include "shared/model/tree/TreeIds.h"

#include <functional>

namespace treeIds = shared::treeIds;

namespace
{

    // The last "param" (depth first, in child order) below the node whose "name" is the given name.
    juce::ValueTree findParameter (const juce::ValueTree& node, const juce::String& name)
    {
        juce::ValueTree found;

        if (node.hasType (treeIds::param) && node[treeIds::name] == juce::var (name))
            found = node;

        for (const auto& child : node)
            if (auto below = findParameter (child, name); below.isValid())
                found = below;

        return found;
    }

    void visit (const juce::ValueTree& node, const std::function<bool (const juce::ValueTree&)>& matches, juce::ValueTree& result)
    {
        if (node.hasType (treeIds::Profile) && matches (node))
        {
            result = node;
            return;
        }

        for (const auto& child : node)
            visit (child, matches, result);
    }

    bool holdsIndex (const juce::ValueTree& profile, int index)
    {
        const auto position = findParameter (profile, "profileIndex");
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
               const auto valid = findParameter (profile, "profileValid");
               return holdsIndex (profile, index) && valid.isValid() && static_cast<bool> (valid[treeIds::value]);
           },
           result);
}
