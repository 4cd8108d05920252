#pragma once

#include "platform/usbdfu/DfuClock.h"
#include "tests/support/usb/EmulatedDfuDevice.h"
#include "tests/support/usb/EmulatedUsbBus.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tavra::test
{
    /** The backend's clock in the tests: a wait passes at once, and while it passes the devices that have
        switched modes re-enumerate on the bus (or leave it), as they would in the time the backend waits for them. */
    class EmulatedTime : public Dfu::DfuClock
    {
    public:
        explicit EmulatedTime (EmulatedUsbBus& b) : bus (b) {}

        void follow (const std::string& sysName, std::shared_ptr<EmulatedDfuDevice> device)
        {
            const std::lock_guard<std::mutex> l (lock);
            devices.emplace_back (sysName, std::move (device));
        }

        void sleep (int milliseconds) override
        {
            elapsed += milliseconds;
            reenumerate();
        }

        std::int64_t now() override    { return elapsed; }

        void reenumerate()
        {
            const std::lock_guard<std::mutex> l (lock);

            for (auto& [sysName, device] : devices)
                if (device->takePendingReenumeration())
                    bus.replug (sysName);
                else if (device->takePendingRemoval())
                    bus.unplug (sysName);
        }

    private:
        EmulatedUsbBus& bus;
        std::atomic<std::int64_t> elapsed { 0 };
        std::mutex lock;
        std::vector<std::pair<std::string, std::shared_ptr<EmulatedDfuDevice>>> devices;
    };
}
