#pragma once

#include "device_server/control_surface/SoftKeyContainer.h"

/** Soft keys that each stand for a value: a key per value, found by its value or its member id. */
class IndexedSoftKeyContainer : public SoftKeyContainer
{
public:
    using SoftKeyContainer::SoftKeyContainer;

    /** A key for the value, configured as a two-state key with an LED. */
    ControlSwitch* addIndexedKey (const juce::String& name, int value);

    /** Stores which member stands for a value. */
    void mapValue (int value, int memberId)   { valueMembers[value] = memberId; }

    /** The member id stored for the value, or 0. */
    int getMemberIdFor (int value) const;

    /** The values in ascending order with their member ids. */
    const std::map<int, int>& getValueMembers() const noexcept   { return valueMembers; }

private:
    std::map<int, int> valueMembers;
};
