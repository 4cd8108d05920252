#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Depth first, the tree itself first and children in order: a node of the type whose property equals
    the value becomes the result and its own children are not searched; the walk goes on, so of several
    matches the last one visited wins. Without a match the result is left as it was.
*/
inline void findDescendantWithProperty (const juce::ValueTree& tree, const juce::Identifier& type,
                                        const juce::Identifier& property, const juce::var& value, juce::ValueTree& result)
{
    if (tree.hasType (type) && tree.getProperty (property) == value)
    {
        result = tree;
        return;
    }

    for (const auto& child : tree)
        findDescendantWithProperty (child, type, property, value, result);
}
