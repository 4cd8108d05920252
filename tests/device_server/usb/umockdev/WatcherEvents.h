#pragma once

#include "device_server/usb/vendor/MaronelUsbDeviceWatcher.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavra::test
{
    /** What a watcher reported, collected from its thread. */
    class WatcherEvents
    {
    public:
        MaronelDevices::MaronelUsbDeviceWatcher::Callback added()   { return [this] (auto* d) { note (addedDevices, d); }; }
        MaronelDevices::MaronelUsbDeviceWatcher::Callback removed() { return [this] (auto* d) { note (removedDevices, d); }; }

        std::vector<MaronelDevices::MaronelDevice*> getAdded() const   { const std::lock_guard<std::mutex> l (lock); return addedDevices; }
        std::vector<MaronelDevices::MaronelDevice*> getRemoved() const { const std::lock_guard<std::mutex> l (lock); return removedDevices; }

        /** Waits (off the message loop: the watcher does not need it) until the condition holds. */
        static bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

            while (! condition())
            {
                if (std::chrono::steady_clock::now() > end)
                    return false;

                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }

            return true;
        }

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
