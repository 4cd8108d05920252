/*
 * Collects the device pointers a watcher reports through its two callbacks, under one mutex, so
 * that a test thread can read them while the watcher's thread still adds more.
 */
#pragma once

#include "device_server/usb/vendor/MaronelUsbDeviceWatcher.h"

#include <mutex>
#include <vector>

namespace tavra::test
{
    /** What a watcher reported, collected from its thread. */
    class WatcherEvents
    {
    public:
        /* The callback captures this, so the collector must outlive the watcher that holds it. */
        MaronelDevices::MaronelUsbDeviceWatcher::Callback added()   { return [this] (auto* d) { note (addedDevices, d); }; }
        MaronelDevices::MaronelUsbDeviceWatcher::Callback removed() { return [this] (auto* d) { note (removedDevices, d); }; }

        /* Returns a copy made under the lock; later reports do not change it. */
        std::vector<MaronelDevices::MaronelDevice*> getAdded() const   { const std::lock_guard<std::mutex> l (lock); return addedDevices; }
        std::vector<MaronelDevices::MaronelDevice*> getRemoved() const { const std::lock_guard<std::mutex> l (lock); return removedDevices; }

    private:
        void note (std::vector<MaronelDevices::MaronelDevice*>& list, MaronelDevices::MaronelDevice* d)
        {
            const std::lock_guard<std::mutex> l (lock);
            list.push_back (d);
        }

        mutable std::mutex lock;
        std::vector<MaronelDevices::MaronelDevice*> addedDevices, removedDevices;
    };
}
