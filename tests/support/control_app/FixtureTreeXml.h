#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tavra::test
{
    /** A device tree as diffable XML and back, keeping what plain ValueTree XML loses.

        juce::ValueTree::toXmlString writes every property as text: an array (a speaker in two groups has
        "groupIndex" [2, 4]) would come back as the text "[Array]", and numbers would come back as texts.
        So an array is written as arrayMarker followed by its JSON, and reading gives texts their types
        again: a "param" node's "value" by its value model's "valType", any other text that is exactly
        how a whole number or a double is written becomes that number.
    */
    class FixtureTreeXml
    {
    public:
        /** The tree as XML text with plain line ends. Throws std::runtime_error when a text property
            already starts with arrayMarker, which could not be read back as text.
        */
        static juce::String write (const juce::ValueTree& tree);

        /** The tree that write() wrote; an invalid tree when the text is not XML. */
        static juce::ValueTree read (const juce::String& xmlText);

        static constexpr const char* arrayMarker = "json:";
    };
}
