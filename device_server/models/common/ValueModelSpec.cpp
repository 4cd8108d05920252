/*
 * Builds "vm" trees whose values keep the type the caller passed, since each goes into the tree as
 * a juce::var without conversion. A range puts its properties on a single "key" child, while a
 * lookup adds a child per entry, so an empty table yields a "vm" without children.
 */
#include "device_server/models/common/ValueModelSpec.h"

#include "shared/model/tree/TreeIds.h"

namespace
{
    const juce::Identifier vm { "vm" }, type { "type" }, valType { "valType" };
}

juce::ValueTree ValueModelSpec::range (const juce::String& valueType, std::initializer_list<Property> keyProperties)
{
    juce::ValueTree key (shared::treeIds::key);

    for (const auto& [name, value] : keyProperties)
        key.setProperty (name, value, nullptr);

    juce::ValueTree spec (vm, { { type, "range" }, { valType, valueType } });
    spec.appendChild (key, nullptr);
    return spec;
}

juce::ValueTree ValueModelSpec::lookup (const juce::String& valueType, std::initializer_list<std::pair<juce::var, juce::String>> entries)
{
    juce::ValueTree spec (vm, { { type, "lookup" }, { valType, valueType } });

    for (const auto& [value, name] : entries)
        spec.appendChild (juce::ValueTree (shared::treeIds::key, { { shared::treeIds::value, value }, { shared::treeIds::name, name } }), nullptr);

    return spec;
}
