/*
 * Builds "vm" trees for value models: a range with one "key" child, or an integer lookup with one
 * "key" child per name. Both start from makeVm and then append their keys, and no step is recorded
 * for undo.
 */
#include "device_server/models/common/ValueModelDescription.h"

#include "shared/model/values/ValueTypeNames.h"

namespace
{
    const juce::Identifier vmType ("vm"), keyType ("key"), type ("type"), valType ("valType"), value ("value"), name ("name");

    juce::ValueTree makeVm (const juce::String& kind, const juce::String& valueType)
    {
        juce::ValueTree vm (vmType);
        vm.setProperty (type, kind, nullptr);
        vm.setProperty (valType, valueType, nullptr);
        return vm;
    }
}

juce::ValueTree ValueModelDescription::range (const juce::String& valueType, std::initializer_list<Property> keyProperties)
{
    juce::ValueTree key (keyType);

    for (const auto& [property, v] : keyProperties)
        key.setProperty (property, v, nullptr);

    auto vm = makeVm ("range", valueType);
    vm.appendChild (key, nullptr);
    return vm;
}

juce::ValueTree ValueModelDescription::lookup (const juce::StringArray& names)
{
    auto vm = makeVm ("lookup", shared::valueTypeNames::intType);

    // The position in the list becomes the stored value: {"Off", "On"} gives 0 and 1, so
    // reordering names changes what a stored number means.
    for (int i = 0; i < names.size(); ++i)
    {
        juce::ValueTree key (keyType);
        key.setProperty (value, i, nullptr);
        key.setProperty (name, names[i], nullptr);
        vm.appendChild (key, nullptr);
    }

    return vm;
}
