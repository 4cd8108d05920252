#pragma once

#include "device_server/usb/vendor/MaronelDevice.h"

#include <mutex>

struct libusb_device;
struct libusb_device_handle;

namespace MaronelDevices
{
    /** A vendor-request device reached through libusb.

        Created by the watcher for a listed device: it holds one reference on the libusb device for its whole
        life, and reads the ids, the product text and the serial number once (opening the device briefly; a
        device the system refuses then has its texts read at its first open). Requests need the device open,
        and the open claims the vendor interface: it fails with LIBUSB_ERROR_BUSY while another program holds
        it. Each control transfer is limited to one second.
    */
    class MaronelUsbDevice : public MaronelDevice
    {
    public:
        /** Throws DeviceException when the device descriptor cannot be read or the configuration cannot be
            claimed. A device that cannot be opened is still created, with empty texts. */
        explicit MaronelUsbDevice (libusb_device* device);
        ~MaronelUsbDevice() override;

        std::pair<std::uint16_t, std::uint16_t> getIds() const override;
        std::string getProductName() const override;
        std::string getSerialNumber() const override;
        std::uint16_t getReleaseNumber() const override;

        bool isOpen() const override;
        int open() override;
        void close() override;

        int sendCommandMessage (std::uint16_t command, const std::uint8_t* data, int length) override;
        int setParameterValue (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId,
                               const std::uint8_t* data, int length) override;
        int getParameterValue (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId,
                               std::uint8_t* buffer, int length) override;
        int getControl (std::uint8_t* buffer, int length) override;
        int getMeterLevels (std::uint16_t meterId, std::vector<std::uint16_t>& levels) override;

        /** The libusb device behind this object, for the watcher to tell a replugged device from this one. */
        libusb_device* getLibusbDevice() const noexcept { return device; }

        /** The interface the vendor requests are addressed to (0 until one has been claimed). */
        std::uint8_t getInterfaceNumber() const noexcept { return interfaceNumber; }

        static constexpr unsigned int timeoutMs = 1000;

    private:
        int openHandle();
        void readTexts();
        void closeHandle();
        int claimVendorInterface();
        std::string readStringDescriptor (std::uint8_t index);
        void checkTransferArguments (const void* data, int length, const char* what) const;
        int controlIn (std::uint8_t request, std::uint16_t value, std::uint16_t index, std::uint8_t* buffer, int length);
        int controlOut (std::uint8_t request, std::uint16_t value, std::uint16_t index, const std::uint8_t* data, int length);

        libusb_device* device = nullptr;
        libusb_device_handle* handle = nullptr;
        std::uint16_t vendorId = 0, productId = 0, releaseNumber = 0;
        std::uint8_t productIndex = 0, serialNumberIndex = 0;
        mutable std::mutex textLock; // the watcher's thread reads the texts that an open may write
        std::string productName, serialNumber;
        bool textsRead = false;
        std::uint8_t interfaceNumber = 0;
        bool opened = false;
        bool interfaceClaimed = false;
    };
}
