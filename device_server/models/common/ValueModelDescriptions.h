#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <utility>
#include <vector>

/** Builders of the "vm" descriptions that device models hand to their ValueModelService. Properties
    are written in the order given, which is the order clients receive them in.
*/
namespace valueModelDescriptions
{
    using Property = std::pair<juce::Identifier, juce::var>;
    using Properties = std::vector<Property>;

    /** "vm" {"type" "range", "valType", "vmId" when given} with one "key" child holding the limits. */
    juce::ValueTree makeRange (const juce::String& valType, const Properties& limits, const juce::var& vmId = {});

    /** "vm" {"type" "lookup", "valType", "vmId" when given} with one "key" child per table entry. */
    juce::ValueTree makeLookup (const juce::String& valType, const std::vector<Properties>& entries,
                                const juce::var& vmId = {});
}
