/*
 * Calls `changed` when a matching device comes or goes, without saying which one or in which
 * direction. The constructor chooses between libusb's hot-plug callback and a list compared at
 * intervals, then starts one thread that runs the chosen loop. Both ways filter devices through
 * isAudioClassDevice. The destructor sets `stopping`, wakes the thread and joins it, and only then
 * takes down the callback and the context the thread was using.
 */
#include "platform/usbaudio_linux/HotplugWatch.h"

#include "platform/usbaudio_linux/AudioClassConfiguration.h"
#include "platform/usbaudio_linux/DriverLog.h"

#include <libusb-1.0/libusb.h>

#include <chrono>

namespace usbaudiolinux
{
    namespace
    {
        constexpr auto listingInterval = std::chrono::seconds (1);
    }

    bool HotplugWatch::isAudioClassDevice (libusb_device* device, std::uint16_t vendor)
    {
        libusb_device_descriptor descriptor {};

        if (libusb_get_device_descriptor (device, &descriptor) < 0 || descriptor.idVendor != vendor)
            return false;

        libusb_config_descriptor* config = nullptr;

        // Parsed from what the kernel has read already: no request reaches the device.
        if (libusb_get_config_descriptor (device, 0, &config) < 0)
            return false;

        // The loops end through this flag instead of returning, so the descriptor is freed on the
        // way out whether or not a setting matched.
        bool found = false;

        for (int n = 0; n < config->bNumInterfaces && ! found; ++n)
            for (int a = 0; a < config->interface[n].num_altsetting && ! found; ++a)
            {
                const auto& setting = config->interface[n].altsetting[a];
                found = setting.bInterfaceClass == AudioClassConfiguration::audioClass
                     && setting.bInterfaceSubClass == AudioClassConfiguration::audioControlSubclass
                     && setting.bInterfaceProtocol == AudioClassConfiguration::audioClass2Protocol;
            }

        libusb_free_config_descriptor (config);
        return found;
    }

    HotplugWatch::HotplugWatch (std::uint16_t vendor, std::function<void()> onChange)
        : vendorId (vendor), changed (std::move (onChange))
    {
        if (const auto r = libusb_init (&context); r < 0)
        {
            DriverLog::write (std::string ("failed to initialise libusb for hot-plug: ") + libusb_error_name (r));
            // With no context no thread is started either, so `changed` is never called and the
            // destructor finds nothing to join or free.
            context = nullptr;
            return;
        }

        hasHotplug = libusb_has_capability (LIBUSB_CAP_HAS_HOTPLUG) != 0;

        if (hasHotplug)
        {
            // Captures nothing, so that it converts to the plain function pointer libusb takes;
            // the object comes back through the user data argument instead.
            const auto onHotplug = [] (libusb_context*, libusb_device* device, libusb_hotplug_event, void* self) -> int
            {
                auto& watch = *static_cast<HotplugWatch*> (self);

                if (isAudioClassDevice (device, watch.vendorId))
                    watch.changed();

                // 0 keeps the callback registered; 1 would make libusb remove it after the first
                // device.
                return 0;
            };

            // No flags means devices already plugged in raise no event. The device class is left
            // open because the Audio Class is declared at the interfaces, which the callback
            // checks itself.
            const auto r = libusb_hotplug_register_callback (context,
                                                             static_cast<libusb_hotplug_event> (LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED
                                                                                                | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
                                                             static_cast<libusb_hotplug_flag> (0), vendorId,
                                                             LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                                             onHotplug, this, &callback);
            // A registration that fails falls back to listing, just as missing support does.
            hasHotplug = r == LIBUSB_SUCCESS;
        }

        if (! hasHotplug)
            DriverLog::write ("libusb has no hot-plug here: the USB device list is looked at once a second");

        // Started last: the thread reads `hasHotplug` and `context` without a lock, so neither may
        // change after this.
        thread = std::thread ([this] { hasHotplug ? runEvents() : runListing(); });
    }

    HotplugWatch::~HotplugWatch()
    {
        {
            // Set under the lock so that runListing cannot test `stopping`, miss the change and
            // then sleep through the notification.
            const std::lock_guard<std::mutex> l (wakeLock);
            stopping = true;
        }

        wake.notify_all();

        if (context != nullptr && hasHotplug)
            libusb_interrupt_event_handler (context);

        // The join must come before the callback and the context go, since the thread may still be
        // inside libusb with them.
        if (thread.joinable())
            thread.join();

        if (context != nullptr)
        {
            if (hasHotplug)
                libusb_hotplug_deregister_callback (context, callback);

            libusb_exit (context);
        }
    }

    void HotplugWatch::runEvents()
    {
        // Sleeps in libusb until an event, or until the destructor interrupts it (which a wait that starts
        // late still sees: the interruption stays signalled until handled).
        while (! stopping.load())
            libusb_handle_events_completed (context, nullptr);
    }

    // Pairs of bus number and device address. A replugged device normally gets a new address, so
    // {1, 5} turning into {1, 6} between two looks still counts as a change.
    std::set<std::pair<int, int>> HotplugWatch::listMatching()
    {
        std::set<std::pair<int, int>> found;
        libusb_device** list = nullptr;
        const auto count = libusb_get_device_list (context, &list);

        for (ssize_t i = 0; i < count; ++i)
            if (isAudioClassDevice (list[i], vendorId))
                found.insert ({ libusb_get_bus_number (list[i]), libusb_get_device_address (list[i]) });

        if (count >= 0)
            libusb_free_device_list (list, 1);

        return found;
    }

    void HotplugWatch::runListing()
    {
        if (context == nullptr)
            return;

        // Devices present at the start are the baseline and cause no call.
        auto known = listMatching();
        std::unique_lock<std::mutex> l (wakeLock);

        // Gives false when the interval has passed, which means look again, and true once
        // `stopping` is set, which ends the loop without waiting out the second.
        while (! wake.wait_for (l, listingInterval, [this] { return stopping.load(); }))
        {
            // Listing and `changed` run without the lock, so the destructor can set `stopping`
            // meanwhile.
            l.unlock();
            auto now = listMatching();

            if (now != known)
            {
                known = std::move (now);
                changed();
            }

            l.lock();
        }
    }
}
