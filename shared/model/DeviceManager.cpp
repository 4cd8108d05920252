/*
 * Owns devices and tells listeners as they come and go. A device handed in gets a key if its tree
 * lacks one, enters the list and is then announced; on removal the announcement comes first and
 * destruction last. Lookup by uid walks the same list in the order of adding.
 */
#include "shared/model/DeviceManager.h"

#include <atomic>

namespace shared
{
    namespace
    {
        std::atomic<juce::int32> nextDeviceKey { 0 };

        const juce::Identifier keyProperty ("key");
        const juce::Identifier uidProperty ("uid");
    }

    DeviceManager::DeviceManager (maronel::network::NetworkController& c, CommandManager* cm)
        : controller (c), broadcaster (c), commandManager (cm)
    {
    }

    DeviceManager::~DeviceManager() = default;

    void DeviceManager::assignKey (Device* device)
    {
        if (device != nullptr)
            device->tree.setProperty (keyProperty, nextDeviceKey++, nullptr);
    }

    Device* DeviceManager::addDevice (std::unique_ptr<Device> device)
    {
        if (device == nullptr)
            return nullptr;

        // A tree that already carries a key keeps it and the counter does not advance; otherwise
        // the counter's first value, 0, goes to the first device.
        if (! device->tree.hasProperty (keyProperty))
            assignKey (device.get());

        // The raw pointer is taken before the move, which leaves device empty.
        auto* added = device.get();
        devices.push_back (std::move (device));
        listeners.call ([added] (Listener& l) { l.deviceAdded (added); });
        return added;
    }

    void DeviceManager::removeDevice (Device* device)
    {
        const auto it = std::find_if (devices.begin(), devices.end(), [device] (const auto& d) { return d.get() == device; });

        if (device == nullptr || it == devices.end())
            return;

        // Listeners are told while the list still owns the device; destruction comes with the
        // erase below.
        listeners.call ([device] (Listener& l) { l.deviceRemoved (device); });

        // A listener may have changed the list; look the device up again.
        const auto again = std::find_if (devices.begin(), devices.end(), [device] (const auto& d) { return d.get() == device; });

        if (again != devices.end())
            devices.erase (again);
    }

    Device* DeviceManager::findDeviceByUid (const juce::String& uid) const
    {
        for (const auto& d : devices)
            if (d->tree[uidProperty].toString() == uid)
                return d.get();

        return nullptr;
    }

    void DeviceManager::addListener (Listener* listener)
    {
        if (listener != nullptr)
            listeners.add (listener);
    }

    void DeviceManager::removeListener (Listener* listener)
    {
        listeners.remove (listener);
    }
}
