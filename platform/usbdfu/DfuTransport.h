#pragma once

#include "platform/usbdfu/DfuFunctionalDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Dfu
{
    /** How the DFU protocol reaches devices: it finds the DFU interfaces on the bus, opens one device at a
        time and sends class requests to its interface. Operations return 0 or more (a byte count for
        transfers) on success, a negative Error otherwise.
    */
    class DfuTransport
    {
    public:
        /** Failures, numbered as libusb numbers them: an upgrade's result carries them to its caller. */
        enum Error : int
        {
            ioError = -1,
            noDevice = -4,
            notFound = -5,
            timedOut = -7,
            stalled = -9
        };

        /** One alternate setting of a DFU interface, as found on the bus. */
        struct FoundInterface
        {
            DfuFunctionalDescriptor functional;
            std::uint8_t busNumber = 0, deviceAddress = 0, portNumber = 0;
            std::vector<std::uint8_t> portPath; // from the root hub down
            std::uint16_t vendorId = 0, productId = 0, bcdDevice = 0;
            std::uint8_t maxPacketSize0 = 0;
            std::uint8_t manufacturerIndex = 0, productIndex = 0; // string descriptors
            std::uint8_t configuration = 0, interfaceNumber = 0, alternateSetting = 0;
            bool dfuMode = false; // else in its application (run-time mode)
            std::string alternateName, serialNumber, productName; // "UNKNOWN" where the device names none
        };

        /** Which interfaces a search keeps. */
        using Filter = std::function<bool (const FoundInterface&)>;

        virtual ~DfuTransport() = default;

        /** False when the USB library could not start: nothing is ever found then. */
        virtual bool isAvailable() const = 0;

        /** Takes a new view of the bus: devices that re-enumerated are found only after this. */
        virtual void refreshDeviceList() = 0;

        /** The DFU interfaces of the current device list in bus order, all of them without filters: `wanted`
            is asked before the device is opened (all but the strings set), `named` once its strings are read.
            The devices stay referenced (for open) until the next search or releaseInterfaces. */
        virtual std::vector<FoundInterface> findInterfaces (const Filter& wanted, const Filter& named = nullptr) = 0;
        virtual void releaseInterfaces() = 0;

        /** Opens the device of an interface of the last search, closing any other first. */
        virtual int open (std::size_t foundIndex) = 0;
        virtual void close() = 0;

        // On the open device.
        virtual std::string readString (std::uint8_t descriptorIndex, int capacity, const char* fallback) = 0;
        virtual int claimInterface (std::uint8_t interfaceNumber) = 0;
        virtual int releaseInterface (std::uint8_t interfaceNumber) = 0;
        virtual int setAlternateSetting (std::uint8_t interfaceNumber, std::uint8_t alternateSetting) = 0;
        virtual int resetDevice() = 0;

        /** Class requests to an interface: device to host, and host to device. */
        virtual int controlIn (std::uint8_t request, std::uint16_t value, std::uint16_t index,
                               std::uint8_t* data, std::uint16_t length, unsigned int timeoutMs) = 0;
        virtual int controlOut (std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                const std::uint8_t* data, std::uint16_t length, unsigned int timeoutMs) = 0;

        /** The USB library's name of an error, for the log. */
        virtual const char* getErrorName (int error) const = 0;
    };
}
