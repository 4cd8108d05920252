#pragma once

#include "device_server/usb/driver/UsbAudioDriver.h"
#include "device_server/usb/uac/UsbDeviceImpl.h"
#include "platform/NotificationEvent.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace UacLib
{
    class UsbDevices;

    /** The enumeration thread: keeps the list of known devices in step with the driver's, woken by
        the driver's plug-and-play event, and reports changes to the listeners on the message thread.

        While the driver refuses one of the maker's devices it scans again every refusedRetryMs as well:
        access granted later comes with no event the driver hears (a node's mode changed at a seat
        switch, a "change" or a repeated "add" uevent, which libusb takes for a device it knows).
    */
    class UsbDevicesImpl : public juce::Thread
    {
    public:
        /** Scans once on the calling thread (reporting to nobody) and starts the thread. */
        UsbDevicesImpl (UsbDevices& owner, std::unique_ptr<UsbAudioDriver> driver);

        /** Stops the thread (abandoning a report still waiting for the message thread), joins it,
            and only then destroys the devices.
        */
        ~UsbDevicesImpl() override;

        void run() override;

        /** Brings the list in step with the driver and reports the changes. */
        void scanDevices();

        /** Has the thread scan again soon (a second start of the program, sent at a device's uevent). */
        void requestScan();

        /** How often the list is looked at again while a device is refused. */
        static constexpr int refusedRetryMs = 1000;

        std::vector<UsbDeviceHandle*> getDevices() const;
        std::vector<UsbAudioDriver::RefusedDevice> getRefusedDevices() const;
        uint32_t getListedCount() const noexcept { return listedCount; }
        const UsbAudioDriver& getDriver() const noexcept { return *driver; }

    private:
        struct KnownDevice
        {
            std::unique_ptr<UsbDeviceImpl> device;
            bool reported = false; // visible to getDevices
        };

        void scan (bool reportToListeners, bool logCount = true);
        bool findAndReopen (UsbDeviceImpl& device);
        bool isKnown (const juce::String& uid) const;
        bool reportRemoval (KnownDevice& known, bool reportToListeners);
        void updateRefused (bool reportToListeners);
        void reportArrival (KnownDevice& known, bool reportToListeners);

        /** Runs a function on the message thread and waits for it; false when the thread was asked
            to stop before the function started (it then never runs).
        */
        bool callOnMessageThread (std::function<void()> function);

        UsbDevices& owner;
        std::unique_ptr<UsbAudioDriver> driver;
        std::vector<std::unique_ptr<KnownDevice>> devices;
        std::vector<UsbAudioDriver::RefusedDevice> refused;
        mutable std::mutex listLock;
        tavra::platform::NotificationEvent pnpEvent;
        bool pnpRegistered = false;
        uint32_t loggedCount = 0;
        std::atomic<uint32_t> listedCount { 0 };

        JUCE_DECLARE_NON_COPYABLE (UsbDevicesImpl)
    };
}
