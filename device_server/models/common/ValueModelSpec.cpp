#include "device_server/models/common/ValueModelSpec.h"

namespace
{
    juce::ValueTree makeVm (const char* type, const juce::String& valType)
    {
        juce::ValueTree vm ("vm");
        vm.setProperty ("type", type, nullptr);
        vm.setProperty ("valType", valType, nullptr);
        return vm;
    }
}

juce::ValueTree ValueModelSpec::range (const juce::String& valType, std::initializer_list<Property> properties)
{
    auto vm = makeVm ("range", valType);
    juce::ValueTree key ("key");

    for (const auto& [name, value] : properties)
        key.setProperty (name, value, nullptr);

    vm.appendChild (key, nullptr);
    return vm;
}

juce::ValueTree ValueModelSpec::lookup (const juce::String& valType, std::initializer_list<std::pair<int, const char*>> entries)
{
    auto vm = makeVm ("lookup", valType);

    for (const auto& [value, name] : entries)
        vm.appendChild (juce::ValueTree ("key", { { "value", value }, { "name", name } }), nullptr);

    return vm;
}
