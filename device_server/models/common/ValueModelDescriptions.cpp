/*
 * Builds "vm" trees from property lists for ranges and lookup tables. Both builders take the
 * shared header from makeVm and turn each property list into a "key" child through makeKey. The
 * "type" text comes from the factory classes themselves, which keeps a description in step with
 * the factory it names.
 */
#include "device_server/models/common/ValueModelDescriptions.h"

#include "shared/model/values/LookupTableValueModelFactory.h"
#include "shared/model/values/RangeValueModelFactory.h"

namespace valueModelDescriptions
{
    namespace
    {
        const juce::Identifier vmType ("vm"), keyType ("key"), type ("type"), valTypeId ("valType"), vmIdId ("vmId");

        juce::ValueTree makeKey (const Properties& properties)
        {
            juce::ValueTree key (keyType);

            // A name given twice keeps its first position but ends up with its last value.
            for (const auto& [name, value] : properties)
                key.setProperty (name, value, nullptr);

            return key;
        }

        juce::ValueTree makeVm (const char* typeName, const juce::String& valType, const juce::var& vmId)
        {
            juce::ValueTree vm (vmType);
            vm.setProperty (type, typeName, nullptr);
            vm.setProperty (valTypeId, valType, nullptr);

            // Only a void id counts as not given. An id of 0 is an int, not void, so it is still
            // written.
            if (! vmId.isVoid())
                vm.setProperty (vmIdId, vmId, nullptr);

            return vm;
        }
    }

    juce::ValueTree makeRange (const juce::String& valType, const Properties& limits, const juce::var& vmId)
    {
        auto vm = makeVm (shared::RangeValueModelFactory::typeName, valType, vmId);
        vm.appendChild (makeKey (limits), nullptr);
        return vm;
    }

    juce::ValueTree makeLookup (const juce::String& valType, const std::vector<Properties>& entries, const juce::var& vmId)
    {
        auto vm = makeVm (shared::LookupTableValueModelFactory::typeName, valType, vmId);

        for (const auto& entry : entries)
            vm.appendChild (makeKey (entry), nullptr);

        return vm;
    }
}
