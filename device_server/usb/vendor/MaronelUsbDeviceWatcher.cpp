/*
 * Polls the USB bus from one thread and turns each listing into reports of devices that came or
 * went. Each scan marks the known devices missing, clears the mark on those it finds again, adds
 * new ones and reports what is still marked. A device that left moves from the connected map to
 * the departed list, where it lives on until its user calls removeDevice. One mutex guards both
 * containers for the scan and for callers on other threads; a second one, with a condition
 * variable, handles only start and stop.
 */
#include "device_server/usb/vendor/MaronelUsbDeviceWatcher.h"

#include "platform/ConsoleOutput.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>

namespace MaronelDevices
{
    using tavra::platform::writeConsoleLine;
    using enum tavra::platform::ConsoleStream;

    namespace
    {
        constexpr int maxPortDepth = 7; // the USB limit of tiers below the root hub
    }

    // Devices already plugged in are reported from the new thread before this constructor returns,
    // so the added callback must not rely on the caller having the finished watcher yet.
    MaronelUsbDeviceWatcher::MaronelUsbDeviceWatcher (std::vector<ProductId> productFilter, Callback added, Callback removed,
                                        std::chrono::milliseconds interval)
        : filter (std::move (productFilter)),
          onAdded (std::move (added)),
          onRemoved (std::move (removed)),
          scanInterval (interval)
    {
        thread = std::thread ([this] { run(); });

        std::unique_lock<std::mutex> l (wakeLock);
        wake.wait (l, [this] { return started; });
    }

    MaronelUsbDeviceWatcher::~MaronelUsbDeviceWatcher()
    {
        {
            // The flag is set under the mutex so that it cannot change between the thread's check
            // of it and its going to sleep, where the notification would be lost and the stop
            // delayed.
            const std::lock_guard<std::mutex> l (wakeLock);
            stopRequested = true;
        }

        running = false;
        wake.notify_all();

        // A scan under way is finished first, and its callbacks may still run until the join
        // returns: whatever they use must outlive this call.
        if (thread.joinable())
            thread.join();
    }

    // An empty filter accepts nothing. An entry with anyProduct matches on the vendor id alone.
    bool MaronelUsbDeviceWatcher::filterAccepts (const std::vector<ProductId>& productFilter,
                                          std::uint16_t vendorId, std::uint16_t productId)
    {
        return std::any_of (productFilter.begin(), productFilter.end(), [&] (const ProductId& id) {
            return id.vendorId == vendorId && (id.productId == productId || id.productId == anyProduct);
        });
    }

    void MaronelUsbDeviceWatcher::run()
    {
        const auto signalStarted = [this] {
            {
                const std::lock_guard<std::mutex> l (wakeLock);
                started = true;
            }
            wake.notify_all();
        };

        const auto initResult = libusb_init (&context);

        if (initResult < 0)
        {
            writeConsoleLine (std::string ("failed to initialise libusb errCode: ") + libusb_error_name (initResult), standardError);
            context = nullptr;
            // The constructor waits for this signal even when libusb failed; without it, it would
            // wait forever. The watcher then exists but lists no devices.
            signalStarted();
            return;
        }

        scan();
        running = true;
        signalStarted();

        while (running)
        {
            {
                std::unique_lock<std::mutex> l (wakeLock);

                // True only when a stop was requested; a timeout gives false and leads to the next
                // scan. The interval counts from the end of the previous scan, so a slow scan
                // delays the next one instead of overlapping it.
                if (wake.wait_until (l, std::chrono::steady_clock::now() + scanInterval, [this] { return stopRequested; }))
                    break;
            }

            scan();
        }

        {
            const std::lock_guard<std::mutex> l (lock);
            // The device objects hold references on libusb devices, so they must go before the
            // context is closed. No removal is reported for them.
            devices.clear();
            departed.clear();
        }

        libusb_exit (context);
        context = nullptr;
        running = false;
    }

    void MaronelUsbDeviceWatcher::scan()
    {
        const std::lock_guard<std::mutex> l (lock);

        libusb_device** list = nullptr;
        const auto count = libusb_get_device_list (context, &list);

        if (count < 0)
        {
            // Without a list nothing can be said about which devices left.
            writeConsoleLine (std::string ("failed to get device list errCode: ") + libusb_error_name (static_cast<int> (count)), standardError);
            return;
        }

        // Marked only once a listing was obtained: after a failed one the scan has already
        // returned, and no device is taken for unplugged.
        for (auto& [location, entry] : devices)
            entry.missing = true;

        for (ssize_t i = 0; i < count; ++i)
        {
            libusb_device_descriptor descriptor {};
            const auto result = libusb_get_device_descriptor (list[i], &descriptor);

            if (result < 0)
            {
                writeConsoleLine (std::string ("failed to get device descriptor: ") + libusb_error_name (result), standardError);
                continue;
            }

            if (filterAccepts (filter, descriptor.idVendor, descriptor.idProduct))
                handleFound (list[i]);
        }

        for (auto it = devices.begin(); it != devices.end();)
        {
            if (it->second.missing)
            {
                // Moved out before the erase, which would otherwise destroy the device object that
                // the removal report still needs.
                auto entry = std::move (it->second);
                it = devices.erase (it);
                reportRemoved (std::move (entry));
            }
            else
            {
                ++it;
            }
        }

        // The 1 drops the listing's own reference on each device; those kept in the map survive
        // through the reference their object holds.
        libusb_free_device_list (list, 1);
    }

    void MaronelUsbDeviceWatcher::handleFound (libusb_device* listed)
    {
        Location location;
        location.bus = libusb_get_bus_number (listed);

        std::uint8_t ports[maxPortDepth] {};
        const auto depth = libusb_get_port_numbers (listed, ports, maxPortDepth);

        // A device on port 3 of a hub on port 1 gets the path {1, 3}. Without a usable path, the
        // device's own port number stands in as a path of one.
        if (depth > 0)
            location.ports.assign (ports, ports + depth);
        else
            location.ports.push_back (libusb_get_port_number (listed));

        if (auto it = devices.find (location); it != devices.end())
        {
            // Comparing pointers is enough: the known object's reference keeps its libusb device
            // alive, so a new device cannot appear at the same address.
            if (it->second.device->getLibusbDevice() == listed)
            {
                it->second.missing = false;
                return;
            }

            // Another device now sits where the known one was: it was replugged between two scans.
            auto previous = std::move (it->second);
            // Taken out of the map before the successor's uid is chosen, as chooseUid counts every
            // uid in the map as taken. The removal is also reported before the addition.
            devices.erase (it);
            reportRemoved (std::move (previous));
        }

        Entry entry;

        try
        {
            entry.device = std::make_unique<MaronelUsbDevice> (listed);
        }
        catch (const std::exception& e)
        {
            writeConsoleLine (e.what(), standardError); // tried again at the next scan
            return;
        }

        entry.location = location;
        entry.uid = chooseUid (location);
        auto* device = entry.device.get();
        // The raw pointer was taken before this move and stays valid, since moving the entry does
        // not move the device object.
        devices.emplace (std::move (location), std::move (entry));

        writeConsoleLine ("**** DEVICE ADDED **** COUNT: " + std::to_string (devices.size() + departed.size()));

        if (onAdded)
            onAdded (device);
    }

    // The entry joins the departed list before the callback runs, so that its uid and port can
    // still be looked up while the user winds the device down.
    void MaronelUsbDeviceWatcher::reportRemoved (Entry entry)
    {
        auto* device = entry.device.get();
        departed.push_back (std::move (entry));

        writeConsoleLine ("Removing device:\n\t" + device->getProductName());

        // From here on the device belongs to whoever handles the report, until it calls removeDevice.
        if (onRemoved)
            onRemoved (device);
    }

    // Bus 1 with path {1, 3} gives 1 × 256 + 3 = 259. A second device at {2, 3} on that bus would
    // also give 259, so it gets a spare number, the first being 65536. The largest preferred value
    // is 255 × 256 + 255 = 65535, so the two ranges cannot meet.
    std::int32_t MaronelUsbDeviceWatcher::chooseUid (const Location& location)
    {
        // The familiar bus × 256 + port, unless a device on the same port number of another hub has it.
        // A device replugged into its own port gets it back even while its old object waits for
        // removeDevice: its identity must not change with a replug.
        const auto preferred = static_cast<std::int32_t> (location.bus) * 256
                             + (location.ports.empty() ? 0 : location.ports.back());

        const auto heldElsewhere = [&] (const Entry& e) { return e.uid == preferred && e.location != location; };
        const auto preferredTaken = std::any_of (devices.begin(), devices.end(), [&] (const auto& item) { return item.second.uid == preferred; })
                                 || std::any_of (departed.begin(), departed.end(), heldElsewhere);

        if (! preferredTaken)
            return preferred;

        while (uidInUse (nextSpareUid))
            ++nextSpareUid;

        return nextSpareUid++;
    }

    // Reads both containers without locking: the scan that leads here already holds the mutex,
    // which cannot be taken twice by one thread.
    bool MaronelUsbDeviceWatcher::uidInUse (std::int32_t uid) const
    {
        const auto hasUid = [uid] (const Entry& e) { return e.uid == uid; };

        return std::any_of (devices.begin(), devices.end(), [&] (const auto& item) { return hasUid (item.second); })
            || std::any_of (departed.begin(), departed.end(), hasUid);
    }

    // The pointer is only compared, not dereferenced, and the departed list is searched too, so a
    // device keeps its uid until removeDevice. Null or an unknown device gives -1.
    std::int32_t MaronelUsbDeviceWatcher::getUid (const MaronelDevice* device) const
    {
        if (device == nullptr)
            return -1;

        const std::lock_guard<std::mutex> l (lock);

        for (const auto& [location, entry] : devices)
            if (entry.device.get() == device)
                return entry.uid;

        for (const auto& entry : departed)
            if (entry.device.get() == device)
                return entry.uid;

        return -1;
    }

    std::string MaronelUsbDeviceWatcher::getPort (const MaronelDevice* device) const
    {
        const auto name = [] (const Location& location)
        {
            auto text = std::to_string (location.bus) + "-";

            // Only ports after the first get a dot: bus 1 with {1, 3} becomes "1-1.3".
            for (size_t i = 0; i < location.ports.size(); ++i)
                text += (i > 0 ? "." : "") + std::to_string (location.ports[i]);

            return text;
        };

        const std::lock_guard<std::mutex> l (lock);

        for (const auto& [location, entry] : devices)
            if (entry.device.get() == device)
                return name (location);

        for (const auto& entry : departed)
            if (entry.device.get() == device)
                return name (entry.location);

        return {};
    }

    // Accepts a departed device or one still connected; the latter is found as new by the next
    // scan and reported added again. An unknown pointer is ignored.
    void MaronelUsbDeviceWatcher::removeDevice (MaronelDevice* device)
    {
        std::unique_ptr<MaronelUsbDevice> doomed;
        size_t remaining = 0;

        {
            const std::lock_guard<std::mutex> l (lock);

            for (auto it = devices.begin(); it != devices.end() && doomed == nullptr; ++it)
            {
                if (it->second.device.get() == device)
                {
                    doomed = std::move (it->second.device);
                    devices.erase (it);
                    break;
                }
            }

            if (doomed == nullptr)
            {
                const auto it = std::find_if (departed.begin(), departed.end(),
                                              [device] (const Entry& e) { return e.device.get() == device; });
                if (it == departed.end())
                    return;

                doomed = std::move (it->device);
                departed.erase (it);
            }

            remaining = devices.size() + departed.size();
        }

        // Destroyed after the lock is released, so that closing a device does not hold up a scan
        // or a lookup.
        doomed.reset();
        writeConsoleLine ("**** DEVICE REMOVED **** COUNT: " + std::to_string (remaining));
    }

    size_t MaronelUsbDeviceWatcher::getNumDevices() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return devices.size();
    }
}
