#include "device_server/models/common/LookupValueModelSpecification.h"

juce::ValueTree LookupValueModelSpecification::toTree() const
{
    juce::ValueTree vm ("vm");
    vm.setProperty ("type", "lookup", nullptr);
    vm.setProperty ("valType", valType, nullptr);

    for (const auto& [value, name] : entries)
        vm.appendChild (juce::ValueTree ("key", { { "value", value }, { "name", name } }), nullptr);

    return vm;
}
