#pragma once

#include "platform/usbaudio_linux/ConnectedDevice.h"
#include "platform/usbaudio_linux/FirmwareDownload.h"
#include "platform/usbaudio_linux/HotplugWatch.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct libusb_context;

namespace usbaudiolinux
{
    /** The driver over libusb, one per process: the maker's Audio Class 2.0 devices (vendor id
        TAVRA_USB_VENDOR_ID of the build), a snapshot of them per enumeration, the handles given out, the
        plug-and-play events, and the firmware download.

        A device is one object for as long as it stays on the bus or a handle refers to it, whatever the
        snapshots: handles outlive the snapshot they were opened from, and a device that left answers them
        with TSTATUS_DEVICE_DISCONNECTED. Any thread may call; requests to devices run side by side.
    */
    class LibUsbAudioDriver
    {
    public:
        /** The process's driver, made at its first use and never destroyed (its threads may run until exit). */
        static LibUsbAudioDriver& get();

        TUsbAudioStatus registerPnp (TUsbAudioEventHandle arrival, TUsbAudioEventHandle removal);
        TUsbAudioStatus unregisterPnp();

        TUsbAudioStatus enumerate();
        uint32_t getDeviceCount();
        TUsbAudioStatus open (uint32_t index, TUsbAudioHandle& handle);
        TUsbAudioStatus close (TUsbAudioHandle handle);

        /** The device behind a handle, or null with the handle's status. */
        std::shared_ptr<ConnectedDevice> find (TUsbAudioHandle handle, TUsbAudioStatus& status);

        /** Writes the loaded image to the device at an index of the latest snapshot. */
        TUsbAudioStatus startDfuDownload (uint32_t deviceIndex, uint32_t imageIndex, uint32_t flags);
        FirmwareDownload& getFirmwareDownload() noexcept    { return firmware; }

        /** One of the maker's devices the latest enumeration could not use, and why. */
        struct RefusedDevice
        {
            std::string location;
            TUsbAudioStatus reason;
            std::uint16_t productId = 0;
        };

        std::vector<RefusedDevice> getRefusedDevices();

        /** Gives every taken audio-control interface back: at the end of the program. */
        void returnEveryAudioControl();

    private:
        LibUsbAudioDriver();

        void signalPnp();

        std::unique_ptr<HotplugWatch> hotplug;
        libusb_context* context = nullptr;

        std::mutex lock;
        std::vector<std::shared_ptr<ConnectedDevice>> snapshot;
        std::map<TUsbAudioHandle, std::shared_ptr<ConnectedDevice>> handles;
        TUsbAudioHandle nextHandle = 1;
        std::vector<RefusedDevice> refused; // of the latest enumeration; each one logged once while it stays refused

        std::mutex pnpLock;
        TUsbAudioEventHandle arrivalEvent = -1, removalEvent = -1;

        FirmwareDownload firmware;
    };
}
