#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

struct libusb_context;
struct libusb_device;

namespace usbaudiolinux
{
    /** Hears the vendor's Audio Class 2.0 devices arrive and leave, on a thread and a libusb context of its
        own, and says so through `changed` (called on that thread).

        With libusb's hot-plug support (udev, also under umockdev) the thread sleeps in libusb's event
        handling until a device comes or goes; where libusb has none it looks at the device list once a
        second. Its context is made before the one that transfers: libusb tells its newest context of a
        device first, so that context has the device listed (or no longer) before `changed` is called.
    */
    class HotplugWatch
    {
    public:
        HotplugWatch (std::uint16_t vendorId, std::function<void()> changed);
        ~HotplugWatch();

        /** Whether the vendor's device is an Audio Class 2.0 device (its first configuration says so). */
        static bool isAudioClassDevice (libusb_device* device, std::uint16_t vendorId);

    private:
        void runEvents();
        void runListing();
        std::set<std::pair<int, int>> listMatching();

        const std::uint16_t vendorId;
        const std::function<void()> changed;
        libusb_context* context = nullptr;
        int callback = 0;
        bool hasHotplug = false;
        std::atomic<bool> stopping { false };
        std::mutex wakeLock;
        std::condition_variable wake;
        std::thread thread;
    };
}
