/*
 * Owns the devices and keeps listeners in step with them, including those that join late. Adding
 * assigns a key if needed, stores the device and then announces it; removing announces first, then
 * drops the device's commands, then destroys it. Callbacks may change the list in the middle of
 * these steps, so positions found before a callback are not used after it.
 */
#include "shared/model/devices/DeviceManager.h"

#include "shared/model/devices/CommandManager.h"
#include "shared/model/tree/TreeIds.h"

#include <algorithm>
#include <atomic>

namespace shared
{
    namespace
    {
        std::atomic<juce::int32> nextDeviceKey { 0 };
    }

    DeviceManager::DeviceManager (maronel::network::NetworkController& c, CommandManager* cm)
        : controller (c), broadcaster (c), commandManager (cm)
    {
    }

    DeviceManager::~DeviceManager() = default;

    void DeviceManager::assignDeviceKey (Device* device)
    {
        // Overwrites a key the node already has; addDevice checks for one before calling.
        if (device != nullptr)
            device->tree.setProperty (treeIds::key, nextDeviceKey++, nullptr);
    }

    Device* DeviceManager::addDevice (std::unique_ptr<Device> device)
    {
        if (device == nullptr)
            return nullptr;

        if (! device->tree.hasProperty (treeIds::key))
            assignDeviceKey (device.get());

        auto* added = device.get();
        devices.push_back (std::move (device));
        // Announced only once stored, so a listener that looks through getDevices or
        // findDeviceByUid can find the new device.
        listeners.call ([added] (Listener& l) { l.deviceAdded (added); });
        return added;
    }

    void DeviceManager::removeDevice (Device* device)
    {
        const auto it = std::find_if (devices.begin(), devices.end(), [device] (const auto& d) { return d.get() == device; });

        if (device == nullptr || it == devices.end())
            return;

        listeners.call ([device] (Listener& l) { l.deviceRemoved (device); });

        // The handlers of the device's commands use objects that go with it.
        if (commandManager != nullptr && device->tree.hasProperty (treeIds::key))
            commandManager->removeCommands ((int) device->tree[treeIds::key]);

        // A listener may have changed the list; look the device up again.
        const auto again = std::find_if (devices.begin(), devices.end(), [device] (const auto& d) { return d.get() == device; });

        if (again != devices.end())
            devices.erase (again);
    }

    Device* DeviceManager::findDeviceByUid (const juce::String& uid) const
    {
        for (const auto& d : devices)
            if (d->tree[treeIds::uid].toString() == uid)
                return d.get();

        return nullptr;
    }

    void DeviceManager::addListener (Listener* listener)
    {
        if (listener == nullptr)
            return;

        // Joins the list before the replay, so a device added during the replay reaches this
        // listener through addDevice, though the snapshot lacks it.
        listeners.add (listener);

        // A listener may remove devices while it hears of them; walk a snapshot that is re-checked.
        std::vector<Device*> held;

        for (const auto& d : devices)
            held.push_back (d.get());

        // With A and B held, a listener that removes B on hearing of A is not told of B: B is in
        // the snapshot but no longer in devices.
        for (auto* d : held)
            if (std::any_of (devices.begin(), devices.end(), [d] (const auto& owned) { return owned.get() == d; }))
                listener->deviceAdded (d);
    }

    void DeviceManager::removeListener (Listener* listener)
    {
        listeners.remove (listener);
    }
}
