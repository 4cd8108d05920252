/*
 * Holds the list of the maker's devices that could be opened, and the handles given out on them.
 * enumerate() builds a fresh snapshot but carries over the device objects it already has; open()
 * ties a handle to a snapshot entry, and find() leads from the handle back to the device for each
 * request. A hot-plug notice only signals the program's events: the list stays as it is until the
 * program enumerates again. `lock` is held for copying and replacing the lists, not while a device
 * is opened or read.
 */
#include "platform/usbaudio_linux/LibUsbAudioDriver.h"

#include "platform/usbaudio_linux/DriverLog.h"
#include "platform/usbaudio_linux/LibUsbStatus.h"
#include "platform/usbaudio_linux/TUsbAudioAnswers.h"

#include "TavraBuildSettings.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdint>
#include <unistd.h>

namespace usbaudiolinux
{
    namespace
    {
        // Stays null until a driver has been made, so the end of a program that never used one
        // does not create it just to give nothing back.
        std::atomic<LibUsbAudioDriver*> created { nullptr };

        /** At the end of the program the kernel's audio driver gets back what was taken from it. */
        struct ReturnAtExit
        {
            ~ReturnAtExit()
            {
                if (auto* driver = created.load())
                    driver->returnEveryAudioControl();
            }
        } returnAtExit;

        // Pauses before each try at reading a new device: three tries, the first at once, so a
        // device that keeps failing holds up enumerate() by 300 ms of waiting in all.
        constexpr int identifyPausesMs[] = { 0, 50, 250 };

        // Orders by bus, then port by port as numbers, a hub's port before what hangs below it:
        // 1-2, 1-2.3, 1-10. The order depends on where devices are plugged in, so indexes do not
        // follow the order of libusb's list.
        bool comesFirst (const std::shared_ptr<ConnectedDevice>& a, const std::shared_ptr<ConnectedDevice>& b)
        {
            return std::make_pair (a->getBusNumber(), a->getPortPath()) < std::make_pair (b->getBusNumber(), b->getPortPath());
        }
    }

    LibUsbAudioDriver& LibUsbAudioDriver::get()
    {
        // Never deleted, so the driver is still there when ReturnAtExit runs among the destructors
        // of static objects.
        static auto* driver = new LibUsbAudioDriver();
        return *driver;
    }

    LibUsbAudioDriver::LibUsbAudioDriver()
    {
        // The hot-plug context first: libusb tells its newest context of a device first, so the one that
        // transfers lists a device before the watch says it came.
        hotplug = std::make_unique<HotplugWatch> (tavra::build::makerVendorId, [this] { signalPnp(); });

        if (const auto r = libusb_init (&context); r < 0)
        {
            DriverLog::write (std::string ("failed to initialise libusb: ") + libusb_error_name (r));
            // The driver lives on without a context: enumerate() then fails and the snapshot stays
            // empty.
            context = nullptr;
        }

        created = this;
    }

    //==============================================================================
    TUsbAudioStatus LibUsbAudioDriver::registerPnp (TUsbAudioEventHandle arrival, TUsbAudioEventHandle removal)
    {
        const std::lock_guard<std::mutex> l (pnpLock);
        arrivalEvent = arrival;
        removalEvent = removal;
        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus LibUsbAudioDriver::unregisterPnp()
    {
        const std::lock_guard<std::mutex> l (pnpLock);
        // -1 is no event: signalPnp() skips negative values.
        arrivalEvent = removalEvent = -1;
        return TSTATUS_SUCCESS;
    }

    void LibUsbAudioDriver::signalPnp()
    {
        // Runs on the watch's thread. The lock is held across the writes, so once unregisterPnp()
        // has returned nothing more is written to the old events and the program may close them.
        const std::lock_guard<std::mutex> l (pnpLock);
        const std::uint64_t one = 1;

        // An event count the program has not read yet just grows: writing never waits. One event given for
        // both is signalled once.
        if (arrivalEvent >= 0)
            [[maybe_unused]] auto written = ::write (arrivalEvent, &one, sizeof (one));

        if (removalEvent >= 0 && removalEvent != arrivalEvent)
            [[maybe_unused]] auto written = ::write (removalEvent, &one, sizeof (one));
    }

    //==============================================================================
    TUsbAudioStatus LibUsbAudioDriver::enumerate()
    {
        if (context == nullptr)
            return TSTATUS_FAILED;

        libusb_device** list = nullptr;
        const auto count = libusb_get_device_list (context, &list);

        // A negative count is a libusb error code, and there is no list to free.
        if (count < 0)
            return statusOfLibUsbResult ((int) count);

        std::vector<std::shared_ptr<ConnectedDevice>> known;

        {
            const std::lock_guard<std::mutex> l (lock);
            known = snapshot;

            // Devices behind handles count as known even when the last snapshot lacks them, so one
            // that is still open is not opened a second time through another object.
            for (const auto& [handle, device] : handles)
                known.push_back (device);
        }

        std::vector<std::shared_ptr<ConnectedDevice>> found;
        std::vector<std::pair<std::shared_ptr<ConnectedDevice>, TUsbAudioStatus>> refusedNow;

        for (ssize_t i = 0; i < count; ++i)
        {
            if (! HotplugWatch::isAudioClassDevice (list[i], tavra::build::makerVendorId))
                continue;

            // Comparing pointers is enough: each ConnectedDevice holds a reference, so libusb
            // keeps listing a device that stays plugged in as the same object, and its address
            // cannot be reused for another.
            const auto same = std::find_if (known.begin(), known.end(), [&] (const auto& d) { return d->getLibusbDevice() == list[i]; });

            if (same != known.end())
            {
                found.push_back (*same);
                continue;
            }

            // A device met for the first time is opened and read outside the lock: requests to the others go on.
            // One just plugged may not answer at once: a failed read is tried again a moment later.
            std::shared_ptr<ConnectedDevice> device;
            auto status = TSTATUS_FAILED;

            for (const auto pauseMs : identifyPausesMs)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs));
                device = std::make_shared<ConnectedDevice> (list[i]);
                status = device->identify();

                // These outcomes end the tries, since waiting a moment would not change them; any
                // other failure goes on to the next pause. Each try starts with a new object, so
                // nothing half read is left from the one before.
                if (status == TSTATUS_SUCCESS || status == TSTATUS_ACCESS_DENIED || status == TSTATUS_NOT_SUPPORTED
                    || status == TSTATUS_DEVICE_DISCONNECTED)
                    break;
            }

            if (status == TSTATUS_SUCCESS)
            {
                found.push_back (std::move (device));
            }
            else
            {
                // Told once while it stays refused: every plug-and-play event enumerates again.
                const auto wasRefused = [&] (const RefusedDevice& r) { return r.location == device->getLocation(); };

                if (std::none_of (refused.begin(), refused.end(), wasRefused))
                    DriverLog::write ("cannot use the USB device at " + device->getLocation() + ": " + getStatusCodeText (status)
                                      + (status == TSTATUS_ACCESS_DENIED ? " (is the udev rule for the maker's devices installed?)" : ""));

                // Refused devices do not join the known ones, so the next enumeration tries them
                // afresh; one whose access rights have been put right meanwhile then appears
                // without a replug.
                refusedNow.emplace_back (std::move (device), status);
            }
        }

        libusb_free_device_list (list, 1);
        std::sort (found.begin(), found.end(), comesFirst);
        std::sort (refusedNow.begin(), refusedNow.end(), [] (const auto& a, const auto& b) { return comesFirst (a.first, b.first); });

        // `known` was declared before this guard and so outlives it: a device dropped from the
        // snapshot it copied is closed after the lock is released.
        const std::lock_guard<std::mutex> l (lock);
        snapshot = std::move (found);
        refused.clear();

        // Only plain values are kept, so the refused device objects themselves go when this
        // function returns.
        for (const auto& [device, status] : refusedNow)
            refused.push_back ({ device->getLocation(), status, device->getProductId() });

        return TSTATUS_SUCCESS;
    }

    std::vector<LibUsbAudioDriver::RefusedDevice> LibUsbAudioDriver::getRefusedDevices()
    {
        const std::lock_guard<std::mutex> l (lock);
        return refused;
    }

    uint32_t LibUsbAudioDriver::getDeviceCount()
    {
        const std::lock_guard<std::mutex> l (lock);
        return (uint32_t) snapshot.size();
    }

    TUsbAudioStatus LibUsbAudioDriver::open (uint32_t index, TUsbAudioHandle& handle)
    {
        const std::lock_guard<std::mutex> l (lock);

        // The index counts in the snapshot of the last enumeration, not in what is plugged in at
        // this moment.
        if (index >= snapshot.size())
            return TSTATUS_INVALID_INDEX;

        // 0 is no handle; numbers go round only after four billion opens.
        if (nextHandle == 0)
            ++nextHandle;

        handle = nextHandle++;
        // The handle shares ownership of the device, so it stays valid when a later enumeration
        // drops the device from the snapshot. Opening one entry twice gives two handles to the
        // same object.
        handles[handle] = snapshot[index];
        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus LibUsbAudioDriver::close (TUsbAudioHandle handle)
    {
        // Declared before the guard because locals are destroyed in reverse order: the lock goes
        // first, then possibly the last reference to the device.
        std::shared_ptr<ConnectedDevice> closed;
        const std::lock_guard<std::mutex> l (lock);
        const auto found = handles.find (handle);

        if (found == handles.end())
            return TSTATUS_INVALID_HANDLE;

        closed = std::move (found->second); // a device gone from the bus closes after the lock is given up
        handles.erase (found);
        return TSTATUS_SUCCESS;
    }

    std::shared_ptr<ConnectedDevice> LibUsbAudioDriver::find (TUsbAudioHandle handle, TUsbAudioStatus& status)
    {
        const std::lock_guard<std::mutex> l (lock);
        const auto found = handles.find (handle);
        status = found == handles.end() ? TSTATUS_INVALID_HANDLE : TSTATUS_SUCCESS;
        // Returned as an owner, not a plain pointer: the caller's request keeps the device alive
        // if close() comes in between.
        return found == handles.end() ? nullptr : found->second;
    }

    TUsbAudioStatus LibUsbAudioDriver::startDfuDownload (uint32_t deviceIndex, uint32_t imageIndex, uint32_t flags)
    {
        std::optional<Dfu::DfuProtocol::Target> target;

        {
            const std::lock_guard<std::mutex> l (lock);

            // An index past the list names no unit: only a unit that an earlier image left in DFU mode goes on.
            if (deviceIndex < snapshot.size())
            {
                const auto& device = *snapshot[deviceIndex];
                // Only the numbers that identify the unit are copied, so the download needs
                // neither the device object nor this lock.
                target = Dfu::DfuProtocol::Target { device.getVendorId(), device.getProductId(), device.getBusNumber(), device.getPortPath(), {} };
            }
        }

        return firmware.start (target, imageIndex, flags);
    }

    void LibUsbAudioDriver::returnEveryAudioControl()
    {
        // Includes devices that are open but no longer in the snapshot. One in the snapshot and
        // behind two handles stands here three times and is asked each time.
        std::vector<std::shared_ptr<ConnectedDevice>> known;

        {
            const std::lock_guard<std::mutex> l (lock);
            known = snapshot;

            for (const auto& [handle, device] : handles)
                known.push_back (device);
        }

        // Done on the copy, after the lock is released, so that handing interfaces back does not
        // hold up calls from other threads.
        for (const auto& device : known)
            device->returnAudioControl();
    }
}
