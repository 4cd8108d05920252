#pragma once

#include <juce_data_structures/juce_data_structures.h>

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

    /** True for a "param" node named `name`. */
    bool isParameterNamed (const juce::ValueTree& node, const juce::String& name);
}
