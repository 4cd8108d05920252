#pragma once

#include "device_server/usb/vendor/MaronelDeviceWatcher.h"
#include "device_server/usb/vendor/MaronelUsbDevice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct libusb_context;

namespace MaronelDevices
{
    /** The watcher of the vendor-request devices: a thread that lists the USB devices every second and
        reports the ones that match its product filter as they come and go.

        Devices are keyed by their bus and full port path, so two devices on the same port number of
        different hubs are two devices; a device replugged between two scans is reported removed and its
        successor added. A removal is reported exactly once: the device object then stays alive, and is
        never touched by the watcher again, until removeDevice destroys it.

        Both callbacks run on the watcher thread while the watcher holds its lock: they must not call back
        into the watcher; post what they have to do instead.
    */
    class MaronelUsbDeviceWatcher : public MaronelDeviceWatcher
    {
    public:
        struct ProductId
        {
            std::uint16_t vendorId;
            std::uint16_t productId; // anyProduct accepts every product of the vendor
        };

        static constexpr std::uint16_t anyProduct = 0xFFFF;

        using Callback = std::function<void (MaronelDevice*)>;

        /** Starts the watcher and returns once it has run its first scan (or has failed to start libusb). */
        MaronelUsbDeviceWatcher (std::vector<ProductId> filter, Callback onAdded, Callback onRemoved,
                          std::chrono::milliseconds scanInterval = std::chrono::seconds (1));

        /** Stops the watcher and destroys every device it still holds. */
        ~MaronelUsbDeviceWatcher() override;

        std::int32_t getUid (const MaronelDevice* device) const override;

        /** The port of a device this watcher holds as the system names it ("1-2", "1-1.3"); empty for another. */
        std::string getPort (const MaronelDevice* device) const;

        /** Destroys a device that this watcher holds, once its user is done with it. */
        void removeDevice (MaronelDevice* device);

        /** Devices currently connected (reported added and not yet reported removed). */
        size_t getNumDevices() const;

        static bool filterAccepts (const std::vector<ProductId>& filter, std::uint16_t vendorId, std::uint16_t productId);

    private:
        struct Location
        {
            std::uint8_t bus = 0;
            std::vector<std::uint8_t> ports; // from the root hub down

            auto operator<=> (const Location&) const = default;
        };

        struct Entry
        {
            std::unique_ptr<MaronelUsbDevice> device;
            Location location;
            std::int32_t uid = -1;
            bool missing = false;
        };

        void run();
        void scan();
        void handleFound (libusb_device* listed);
        void reportRemoved (Entry entry);
        std::int32_t chooseUid (const Location&);
        bool uidInUse (std::int32_t uid) const;

        const std::vector<ProductId> filter;
        const Callback onAdded, onRemoved;
        const std::chrono::milliseconds scanInterval;

        libusb_context* context = nullptr;

        mutable std::mutex lock;
        std::map<Location, Entry> devices;   // connected
        std::vector<Entry> departed;         // reported removed, waiting for removeDevice
        std::int32_t nextSpareUid = 0x10000; // beyond every bus × 256 + port

        std::atomic<bool> running { false };
        std::mutex wakeLock;
        std::condition_variable wake;
        bool started = false;
        bool stopRequested = false;
        std::thread thread;
    };
}
