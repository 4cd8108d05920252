#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <utility>

/** The "vm" descriptions that device models register with their device's ValueModelService.

        auto volume = service.addValueModel (ValueModelSpec::range (shared::valueTypeNames::floatType,
                                                                    { { "min", -127.0 }, { "max", 0.0 } }));
*/
class ValueModelSpec
{
public:
    using Property = std::pair<const char*, juce::var>;

    /** {"type" "range", "valType"} with one "key" child holding the properties in the order given. */
    static juce::ValueTree range (const juce::String& valType, std::initializer_list<Property> properties);

    /** {"type" "lookup", "valType"} with one "key" child {"value", "name"} per entry, in the order given. */
    static juce::ValueTree lookup (const juce::String& valType, std::initializer_list<std::pair<int, const char*>> entries);
};
