#pragma once

#include "platform/usbaudio_linux/AudioClassConfiguration.h"
#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct libusb_device;
struct libusb_device_handle;

namespace usbaudiolinux
{
    /** One Audio Class 2.0 device on the bus, open through usbfs for as long as the object lives: what
        identifies it, its descriptors, and the class requests to its audio-control interface.

        The interface is claimed at the first request, so that nothing else sends it requests meanwhile;
        while another driver (the kernel's USB audio driver) or another program holds it, requests answer
        TSTATUS_AUDIO_CONTROL_BUSY without reaching the device, until it is taken (from the kernel's driver;
        another program's is told once in the log). The kernel's driver holds the streaming interfaces with
        the control interface in one card: taking lets it go from all of them, and giving back (or the
        object going) hands them all back, the control interface last, so that its probe makes the whole
        card again. Any thread may call.
    */
    class ConnectedDevice
    {
    public:
        /** Takes a reference to the listed device; identify() opens it. */
        explicit ConnectedDevice (libusb_device* device);
        ~ConnectedDevice();

        ConnectedDevice (const ConnectedDevice&) = delete;
        ConnectedDevice& operator= (const ConnectedDevice&) = delete;

        /** Opens the device and reads what the driver tells of it (ids, texts, configuration): success, or
            the status of what failed (access denied without the udev rule). */
        TUsbAudioStatus identify();

        libusb_device* getLibusbDevice() const noexcept              { return device; }

        /** "USB\VID_xxxx&PID_xxxx\<serial>\<bus>-<ports>": the same at the same port after a replug, another
            for another unit (by serial number) or port. */
        const std::u16string& getInstanceId() const noexcept         { return instanceId; }

        /** "1-2.3": the bus and the ports from the root hub, as sysfs names the device. */
        const std::string& getLocation() const noexcept              { return location; }
        std::uint8_t getBusNumber() const noexcept                   { return busNumber; }
        const std::vector<std::uint8_t>& getPortPath() const noexcept { return portPath; }
        std::uint16_t getVendorId() const noexcept                   { return vendorId; }
        std::uint16_t getProductId() const noexcept                  { return productId; }
        const AudioClassConfiguration& getConfiguration() const noexcept { return parsed; }

        void getProperties (TUsbAudioDeviceProperties& properties);
        TUsbAudioStatus getConfigDescriptor (void* buffer, std::uint32_t size, std::uint32_t& returned) const;

        /** A string descriptor's text; language 0 is the device's first language. */
        TUsbAudioStatus getString (std::uint8_t index, std::uint16_t languageId, std::u16string& text);

        /** An Audio Class request to the audio-control interface: wIndex is the entity and the interface. */
        TUsbAudioStatus request (bool toHost, std::uint8_t bRequest, std::uint16_t wValue, std::uint8_t entity,
                                 std::uint8_t* buffer, std::uint32_t length, std::uint32_t& transferred, std::uint32_t timeoutMs);

        /** Whether another driver or program holds the audio-control interface now. */
        bool isAudioControlHeldElsewhere();

        /** Whether another program holds it: a claim is tried when no driver holds it, and given back at once. */
        bool isAudioControlHeldByProgram();

        TUsbAudioStatus takeAudioControl();
        TUsbAudioStatus returnAudioControl();
        bool hasTakenAudioControl() const;

    private:
        TUsbAudioStatus claimLocked();
        TUsbAudioStatus detachLocked (std::uint8_t interfaceNumber);
        void returnLocked();
        TUsbAudioStatus readConfigurationDescriptor();
        TUsbAudioStatus readString (std::uint8_t index, std::uint16_t languageId, std::u16string& text);
        void logFailure (const char* what, std::uint8_t bmRequestType, std::uint8_t bRequest, std::uint16_t wValue,
                         std::uint16_t wIndex, int error);

        libusb_device* const device;
        libusb_device_handle* handle = nullptr;
        std::string location;
        std::uint8_t busNumber = 0;
        std::vector<std::uint8_t> portPath;
        std::uint16_t vendorId = 0, productId = 0, releaseNumber = 0;
        std::uint16_t firstLanguage = 0;
        std::u16string serialNumber, productName, manufacturer, instanceId;
        std::vector<std::uint8_t> configuration;
        AudioClassConfiguration parsed;
        std::uint8_t audioControl = 0;

        mutable std::mutex lock;
        bool claimed = false, taken = false;
        std::vector<std::uint8_t> takenStreaming;   // the streaming interfaces taken from the kernel's driver
        bool toldHeldByProgram = false;
        std::atomic<int> lastFailure { 0 };
        std::uint32_t lastFailedRequest = 0;
    };
}
