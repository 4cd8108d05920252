#include "device_server/app/ProfileNodeSearch.h"

#include <functional>

namespace
{
    const juce::Identifier profileType ("Profile");
    const juce::Identifier paramType ("param");
    const juce::Identifier nameProperty ("name");
    const juce::Identifier valueProperty ("value");

    // The last "param" (depth first, in child order) below the node whose "name" is the given name.
    juce::ValueTree findParameter (const juce::ValueTree& node, const juce::String& name)
    {
        juce::ValueTree found;

        if (node.hasType (paramType) && node[nameProperty] == juce::var (name))
            found = node;

        for (const auto& child : node)
            if (auto below = findParameter (child, name); below.isValid())
                found = below;

        return found;
    }

    void visit (const juce::ValueTree& node, const std::function<bool (const juce::ValueTree&)>& matches, juce::ValueTree& result)
    {
        if (node.hasType (profileType) && matches (node))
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
        return position.isValid() && static_cast<int> (position[valueProperty]) == index;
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
               return holdsIndex (profile, index) && valid.isValid() && static_cast<bool> (valid[valueProperty]);
           },
           result);
}
