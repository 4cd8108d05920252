/*
 * Keeps a set of switches as one library switch array, each stored under the member id the array
 * returned when it was pushed. That id links both directions: onPrimitive uses it to find the key
 * whose surface value is to be read, and setKeyState to find the key to set.
 */
#include "device_server/control_surface/SoftKeyContainer.h"

using tavra::platform::EuConLibrary;

const ControlWrapper::Kind SoftKeyContainer::kind { &EuConLibrary::EuControlSwitchArrayConstructorProcessor, nullptr };

SoftKeyContainer::SoftKeyContainer (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor)
    : ControlWrapper (kind, persistenceId, visibleName, processor)
{
}

ControlSwitch* SoftKeyContainer::addKey (const juce::String& visibleName, const juce::String& persistenceId)
{
    if (getProcessor() == nullptr)
        return nullptr;

    // Without a persistence id the visible name serves as both, as for the keys addIndexedKey
    // makes.
    return appendKey (std::make_unique<ControlSwitch> (persistenceId.isEmpty() ? visibleName : persistenceId, visibleName, getProcessor()));
}

ControlSwitch* SoftKeyContainer::appendKey (std::unique_ptr<ControlSwitch> key)
{
    if (getProcessor() == nullptr || key == nullptr)
        return nullptr;

    const auto memberId = eucon().EuControlSwitchArrayPushBackV21 (getHandle(), key->getHandle());
    // The map owns the key from here on, and callers get a plain pointer that is good only while
    // the entry stays. An id returned a second time would replace, and so destroy, the earlier
    // key.
    auto& stored = keys[memberId];
    stored = std::move (key);
    return stored.get();
}

void SoftKeyContainer::addToProcessor (int id, int role)
{
    setAttribute (56, 1);
    setAttribute (roleAttribute, role);
    setIdAndAdd (id);
}

void SoftKeyContainer::setId (int id)
{
    // Unlike addToProcessor, this sets no role.
    setAttribute (56, 1);
    setIdAndAdd (id);
}

void SoftKeyContainer::onPrimitive (int primitiveIndex, int memberId)
{
    // Only a key's primitive 0 is read back; events of its other primitives stop here.
    if (primitiveIndex != 0)
        return;

    if (auto* key = getKey (memberId))
        key->readSurfaceValue();
}

void SoftKeyContainer::setKeyState (int value, int memberId)
{
    if (auto* key = getKey (memberId))
        key->setState (value);
}

ControlSwitch* SoftKeyContainer::getKey (int memberId) const
{
    const auto found = keys.find (memberId);
    return found != keys.end() ? found->second.get() : nullptr;
}
