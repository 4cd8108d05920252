#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <utility>
#include <vector>

/** The "vm" description of a lookup value model, as a device model registers it with its device's
    ValueModelService:

        auto source = service.addValueModel (LookupValueModelDescription { "int", { { 0, "USB" }, { 26, "ADAT" } } }.toTree());

    One "key" child {"value", "name"} per entry, in the order given; an entry with an empty name gets no
    "name" (a table of bare values, like the on/off model every device has).
*/
struct LookupValueModelDescription
{
    juce::String valType;
    std::vector<std::pair<int, juce::String>> entries;

    /** A new "vm" tree without a parent (so the service collects it into its "VMs" tree). */
    juce::ValueTree toTree() const;
};
