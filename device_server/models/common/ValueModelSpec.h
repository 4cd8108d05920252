#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <utility>

/** Builds the value-model descriptions ("vm" trees) that device models register with their device's
    value-model service: lookup tables, and ranges whose key properties are stored as given (ints in
    "int" models, a text's default and valid characters). RangeValueModelSpecification builds the
    ranges whose numbers are stored as doubles.
*/
class ValueModelSpec
{
public:
    using Property = std::pair<juce::Identifier, juce::var>;

    /** {"type" "range", "valType"} with one "key" child holding the properties in the given order
        (leave absent ones out).
    */
    static juce::ValueTree range (const juce::String& valType, std::initializer_list<Property> keyProperties);

    /** {"type" "lookup", "valType"} with one "key" child {"value", "name"} per entry, in order. */
    static juce::ValueTree lookup (const juce::String& valType, std::initializer_list<std::pair<juce::var, juce::String>> entries);
};
