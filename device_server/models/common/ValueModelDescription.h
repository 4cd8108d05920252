#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <utility>

/** The "vm" descriptions that device models register with their device's value-model service. */
class ValueModelDescription
{
public:
    using Property = std::pair<juce::Identifier, juce::var>;

    /** {"type" "range", "valType"} with one "key" child holding the properties in the order given. */
    static juce::ValueTree range (const juce::String& valueType, std::initializer_list<Property> keyProperties);

    /** {"type" "lookup", "valType" "int"} with one "key" child {"value" i, "name"} per name, i from 0. */
    static juce::ValueTree lookup (const juce::StringArray& names);
};
