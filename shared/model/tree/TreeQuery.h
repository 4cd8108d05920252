#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace shared::tree
{
    /** Which of several matching parameters a search returns. The device's trees repeat some names
        (a "name" under every profile, two "Src" under one router), so every caller says which it means. */
    enum class Match
    {
        first,  // the first found, depth first in child order
        last    // the last found, depth first in child order
    };

    /** The "param" node named `name` at or below `node` (depth first, the node itself first), or an
        invalid tree when there is none. */
    juce::ValueTree findParameter (const juce::ValueTree& node, const juce::String& name, Match match = Match::first);

    /** The "param" child of `parent` named `name`, one level down only; the first of several. */
    juce::ValueTree findChildParameter (const juce::ValueTree& parent, const juce::String& name);

    /** Depth first, the tree itself first and children in order: a node of the type whose property equals
        the value becomes the result and its own children are not searched; the walk goes on, so of several
        matches the last one visited wins. Without a match the result is left as it was.
    */
    void findDescendantWithProperty (const juce::ValueTree& tree, const juce::Identifier& type,
                                     const juce::Identifier& property, const juce::var& value, juce::ValueTree& result);

    /** The tree itself or its nearest ancestor of the type (a device's "Node" or "Device"), or an invalid tree. */
    juce::ValueTree findAncestorOfType (juce::ValueTree tree, const juce::Identifier& type);

    /** Which device of which server a tree belongs to, as meter messages name it. */
    struct DeviceAddress
    {
        juce::int64 nodeUid = 0;   // the server "Node"'s "uid"
        int deviceKey = 0;         // the "Device"'s "key"
    };

    /** The address of the device at or above the tree; nothing when it is not inside a "Node" and a
        "Device" that both carry their ids. */
    std::optional<DeviceAddress> findDeviceAddress (const juce::ValueTree& tree);

    /** True for a "param" node named `name`. */
    bool isParameterNamed (const juce::ValueTree& node, const juce::String& name);
}
