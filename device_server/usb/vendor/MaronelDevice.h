#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace MaronelDevices
{
    /** A device of the maker that is controlled with vendor requests rather than Audio Class requests.

        Requests run on the message thread only. Every failed request throws DeviceException; nothing on the
        request path catches.
    */
    class MaronelDevice
    {
    public:
        virtual ~MaronelDevice() = default;

        /** (vendor id, product id) from the device descriptor. */
        virtual std::pair<std::uint16_t, std::uint16_t> getIds() const = 0;

        /** The product text read when the device was found, or at its first open; may be empty. */
        virtual std::string getProductName() const = 0;

        /** The serial-number text read when the device was found, or at its first open; may be empty. */
        virtual std::string getSerialNumber() const = 0;

        /** bcdDevice of the device descriptor: the firmware version. */
        virtual std::uint16_t getReleaseNumber() const = 0;

        virtual bool isOpen() const = 0;

        /** Opens the device and claims its vendor interface. Returns 0, or a negative libusb error code when
            the device cannot be opened (accessRefused: the system does not let this user open it) or its
            interface not claimed (heldByOtherProgram); a device whose configuration cannot be read throws
            DeviceException. */
        virtual int open() = 0;

        /** open()'s results for a device refused by the system and one another program holds
            (LIBUSB_ERROR_ACCESS and LIBUSB_ERROR_BUSY). */
        static constexpr int accessRefused = -3;
        static constexpr int heldByOtherProgram = -6;

        /** Releases the claimed interface and closes the device; nothing when it is not open. */
        virtual void close() = 0;

        /** Vendor request 5: a command with its payload. Returns the number of bytes sent. */
        virtual int sendCommandMessage (std::uint16_t command, const std::uint8_t* data, int length) = 0;

        /** Vendor request 1, host to device: writes the bytes of one parameter. Returns the bytes sent. */
        virtual int setParameterValue (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId,
                                       const std::uint8_t* data, int length) = 0;

        /** Vendor request 1, device to host: reads up to length bytes of one parameter. Returns the bytes received. */
        virtual int getParameterValue (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId,
                                       std::uint8_t* buffer, int length) = 0;

        /** Vendor request 3: reads up to length bytes of queued change records. Returns the bytes received. */
        virtual int getControl (std::uint8_t* buffer, int length) = 0;

        /** Vendor request 4: fills the array with the levels of one meter and resizes it to the number of
            levels received, which it returns. An empty array asks for 128 levels. */
        virtual int getMeterLevels (std::uint16_t meterId, std::vector<std::uint16_t>& levels) = 0;
    };

    /** The id text of a device: vendor and product id as zero-padded lowercase hex, e.g. "0a1b:0013". */
    std::string formatIds (std::uint16_t vendorId, std::uint16_t productId);
}
