/*
 * Searches value trees downwards for parameters or property matches and upwards for enclosing
 * nodes. Both parameter searches use the same test, isParameterNamed, and the device address comes
 * from two ancestor walks. Results refer to the nodes of the searched tree, not to copies, so
 * changing a result changes that tree.
 */
#include "shared/model/tree/TreeQuery.h"

#include "shared/model/tree/TreeIds.h"

namespace shared::tree
{
    namespace
    {
        // Returns true once the search may stop.
        bool visit (const juce::ValueTree& node, const juce::String& name, Match match, juce::ValueTree& found)
        {
            if (isParameterNamed (node, name))
            {
                found = node;

                // With Match::last the walk never stops early: each later match overwrites found,
                // so the last one visited remains.
                if (match == Match::first)
                    return true;
            }

            for (const auto& child : node)
                if (visit (child, name, match, found))
                    return true;

            return false;
        }
    }

    juce::ValueTree findAncestorOfType (juce::ValueTree tree, const juce::Identifier& type)
    {
        // Past the root getParent gives an invalid tree, which ends the loop and becomes the
        // result.
        while (tree.isValid() && ! tree.hasType (type))
            tree = tree.getParent();

        return tree;
    }

    std::optional<DeviceAddress> findDeviceAddress (const juce::ValueTree& tree)
    {
        const auto node = findAncestorOfType (tree, treeIds::Node);
        const auto device = findAncestorOfType (tree, treeIds::Device);

        // An invalid tree has no properties, so this also covers a missing ancestor.
        if (! node.hasProperty (treeIds::uid) || ! device.hasProperty (treeIds::key))
            return std::nullopt;

        return DeviceAddress { (juce::int64) node[treeIds::uid], (int) device[treeIds::key] };
    }

    bool isParameterNamed (const juce::ValueTree& node, const juce::String& name)
    {
        if (! node.hasType (treeIds::param))
            return false;

        // The pointer tells a missing name from an empty one: searching for "" does not match a
        // parameter without the property.
        const auto* stored = node.getPropertyPointer (treeIds::name);
        return stored != nullptr && stored->toString() == name;
    }

    juce::ValueTree findParameter (const juce::ValueTree& node, const juce::String& name, Match match)
    {
        juce::ValueTree found;
        visit (node, name, match, found);
        return found;
    }

    juce::ValueTree findChildParameter (const juce::ValueTree& parent, const juce::String& name)
    {
        for (const auto& child : parent)
            if (isParameterNamed (child, name))
                return child;

        return {};
    }

    void findDescendantWithProperty (const juce::ValueTree& tree, const juce::Identifier& type,
                                     const juce::Identifier& property, const juce::var& value, juce::ValueTree& result)
    {
        // A missing property reads as void, so a void value matches nodes of the type that lack
        // it.
        if (tree.hasType (type) && tree.getProperty (property) == value)
        {
            result = tree;
            return;
        }

        for (const auto& child : tree)
            findDescendantWithProperty (child, type, property, value, result);
    }
}
