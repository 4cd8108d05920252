/*
 * Declares a DFU transport that owns its libusb context, the current device list, the devices kept
 * by the last search and at most one open handle. A search reads the list and fills the kept
 * devices, and open picks from those by index. The libusb types are just declared here, so users
 * of the class need no libusb header.
 */
#pragma once

#include "platform/usbdfu/DfuLog.h"
#include "platform/usbdfu/DfuTransport.h"

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;

namespace Dfu
{
    /** The DFU transport over libusb, with a context of its own; its log lines go to the sink. */
    class LibUsbDfuTransport : public DfuTransport
    {
    public:
        explicit LibUsbDfuTransport (DfuLog log = {});
        ~LibUsbDfuTransport() override;

        bool isAvailable() const override    { return context != nullptr; }
        void refreshDeviceList() override;
        std::vector<FoundInterface> findInterfaces (const Filter& wanted, const Filter& named = nullptr) override;
        void releaseInterfaces() override;

        int open (std::size_t foundIndex) override;
        void close() override;

        std::string readString (std::uint8_t descriptorIndex, int capacity, const char* fallback) override;
        int claimInterface (std::uint8_t interfaceNumber) override;
        int releaseInterface (std::uint8_t interfaceNumber) override;
        int setAlternateSetting (std::uint8_t interfaceNumber, std::uint8_t alternateSetting) override;
        int resetDevice() override;

        int controlIn (std::uint8_t request, std::uint16_t value, std::uint16_t index,
                       std::uint8_t* data, std::uint16_t length, unsigned int timeoutMs) override;
        int controlOut (std::uint8_t request, std::uint16_t value, std::uint16_t index,
                        const std::uint8_t* data, std::uint16_t length, unsigned int timeoutMs) override;

        const char* getErrorName (int error) const override;

    private:
        void write (const std::string& line) const;

        const DfuLog log;
        libusb_context* context = nullptr;
        // Owned here, with a reference to each device in it; null before the first list and after
        // a failed refresh.
        libusb_device** deviceList = nullptr;
        // 0 whenever there is no list, so that a search has nothing to walk.
        long deviceCount = 0;
        std::vector<libusb_device*> foundDevices; // one reference held each, in the order of the last search
        // Null while no device is open.
        libusb_device_handle* handle = nullptr;
    };
}
