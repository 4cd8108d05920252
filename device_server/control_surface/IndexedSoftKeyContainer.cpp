/*
 * Adds a map from values to member ids on top of the soft keys, so that a key can be found by its
 * value.
 */
#include "device_server/control_surface/IndexedSoftKeyContainer.h"

ControlSwitch* IndexedSoftKeyContainer::addIndexedKey (const juce::String& name, int value)
{
    auto* key = addKey (name, {});

    if (key == nullptr)
        return nullptr;

    int memberId = 0;

    // If this call fails the key still exists, but getMemberIdFor gives 0 for its value.
    if (eucon().EuControlGetMemberControlIdV21 (key->getHandle(), &memberId) == 0)
        valueMembers[value] = memberId;

    key->configureKey (2, 2, 0, 1, true);
    return key;
}

int IndexedSoftKeyContainer::getMemberIdFor (int value) const
{
    const auto found = valueMembers.find (value);
    return found != valueMembers.end() ? found->second : 0;
}
