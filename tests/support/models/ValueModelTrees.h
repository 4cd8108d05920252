/*
 * Builds value-model descriptions as juce::ValueTree nodes from brace lists, each property list
 * becoming one key child of the returned vm node.
 */
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <utility>

namespace tavra::test
{
    using Property = std::pair<const char*, juce::var>;

    /** A "vm" description {"type" "range"} with one "key" child holding the given properties. */
    inline juce::ValueTree makeRangeVm (std::initializer_list<Property> limits, juce::var vmId = {},
                                          juce::var valType = "float")
    {
        juce::ValueTree key ("key");

        /* A name given twice keeps the later value, since setProperty replaces; an empty list
           leaves a key without properties. */
        for (const auto& [name, value] : limits)
            key.setProperty (name, value, nullptr);

        juce::ValueTree vm ("vm");
        vm.setProperty ("type", "range", nullptr);
        vm.setProperty ("valType", valType, nullptr);

        /* The default var is void and means no id; 0 is an int, not void, so an id of 0 is still
           written. */
        if (! vmId.isVoid())
            vm.setProperty ("vmId", vmId, nullptr);

        vm.appendChild (key, nullptr);
        return vm;
    }

    /** A "vm" description {"type" "lookup"} with one "key" child per entry. */
    inline juce::ValueTree makeLookupVm (std::initializer_list<std::initializer_list<Property>> entries,
                                           juce::var vmId = {})
    {
        juce::ValueTree vm ("vm");
        vm.setProperty ("type", "lookup", nullptr);
        vm.setProperty ("valType", "int", nullptr);

        if (! vmId.isVoid())
            vm.setProperty ("vmId", vmId, nullptr);

        /* Children keep the order of the entries, so the third entry is child 2; no entries give a
           vm without keys. */
        for (const auto& entry : entries)
        {
            juce::ValueTree key ("key");

            for (const auto& [name, value] : entry)
                key.setProperty (name, value, nullptr);

            vm.appendChild (key, nullptr);
        }

        return vm;
    }
}
