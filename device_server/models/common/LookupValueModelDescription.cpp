#include "device_server/models/common/LookupValueModelDescription.h"

juce::ValueTree LookupValueModelDescription::toTree() const
{
    juce::ValueTree vm ("vm");
    vm.setProperty ("type", "lookup", nullptr);
    vm.setProperty ("valType", valType, nullptr);

    for (const auto& [value, name] : entries)
    {
        juce::ValueTree key ("key", { { "value", value } });

        if (name.isNotEmpty())
            key.setProperty ("name", name, nullptr);

        vm.appendChild (key, nullptr);
    }

    return vm;
}
