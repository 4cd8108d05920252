#pragma once

#include "device_server/usb/driver/UsbAudioDriverBinding.h"
#include "device_server/usb/uac/UsbDeviceHandle.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace UacLib
{
    class UsbDevicesImpl;

    /** The connected Audio Class devices, kept up to date on the "UsbDevicesImpl" thread.

        One per process (getInstance); tests and tools may create their own with explicit settings.
        Listeners hear of arrivals and removals on the message thread; a removed device's object
        still exists during usbDeviceRemoved and is destroyed right after it.

        Must be created and destroyed on the message thread, never from inside a listener call.
    */
    class UsbDevices : private juce::DeletedAtShutdown
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void usbDeviceAdded (UsbDeviceHandle* device) = 0;
            virtual void usbDeviceRemoved (UsbDeviceHandle* device) = 0;

            /** The maker's devices present but refused by the driver changed (getRefusedDevices). */
            virtual void refusedDevicesChanged() {}
        };

        /** Binds the driver found for the running program, scans once and starts the thread. */
        UsbDevices();

        /** Binds the driver found with these settings. */
        explicit UsbDevices (const UsbAudioDriverBinding::Settings& settings);

        /** Uses an already loaded (or unloaded) driver. */
        explicit UsbDevices (std::unique_ptr<UsbAudioDriver> driver);

        ~UsbDevices() override;

        void addListener (Listener* listener);
        void removeListener (Listener* listener);

        /** The handles of the known devices that have one, in order of discovery. A device appears
            here exactly when its arrival has been reported (or it was found before any listener
            could be), so a caller that also listens never sees a device twice.
        */
        std::vector<UsbDeviceHandle*> getDevices() const;

        /** The maker's devices the latest scan found present but unusable (no access without the udev
            rule), by port; they are never in getDevices. While there is one, the list is scanned again
            every second, so that access granted later is seen without a replug. */
        std::vector<UsbAudioDriver::RefusedDevice> getRefusedDevices() const;

        /** The devices the driver listed at its latest scan, usable or not yet reported ones too: for a
            driver whose devices are on no USB bus (the simulated one), the devices present now. */
        uint32_t getNumListedDevices() const;

        /** Scans again soon, on the list's thread: something outside the driver says a device changed (a
            second start of the program, which udev's rule asks for at each of the maker's devices' events). */
        void rescan();

        /** The driver's control interface (unloaded when the binding failed). */
        const UsbAudioDriver& getDriver() const noexcept;

        JUCE_DECLARE_SINGLETON (UsbDevices, false)

    private:
        friend class UsbDevicesImpl;

        juce::ListenerList<Listener> listeners;
        std::unique_ptr<UsbDevicesImpl> impl;

        JUCE_DECLARE_NON_COPYABLE (UsbDevices)
    };
}
