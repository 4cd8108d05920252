/*
 * Controls one USB device through libusb's blocking control transfers. Construction takes a
 * reference to the device, copies the ids from its descriptor and opens it briefly for the product
 * and serial texts, which can then be asked for while it is closed. open() opens the handle again
 * and claims the vendor interface, whose number becomes part of most requests; close() gives both
 * back. The request methods pack their arguments into the setup fields and go through controlIn or
 * controlOut, which check state and buffer first; a negative libusb result becomes a
 * DeviceException.
 */
#include "device_server/usb/vendor/MaronelUsbDevice.h"

#include "device_server/usb/vendor/DeviceException.h"
#include "platform/ConsoleOutput.h"
#include "shared/bytes/LittleEndian.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <memory>

namespace MaronelDevices
{
    using tavra::platform::writeConsoleLine;
    using enum tavra::platform::ConsoleStream;

    // The class declaration gives these codes as plain numbers, without including libusb; the
    // build stops here if they ever differ from libusb's.
    static_assert (MaronelDevice::accessRefused == LIBUSB_ERROR_ACCESS && MaronelDevice::heldByOtherProgram == LIBUSB_ERROR_BUSY);

    namespace
    {
        constexpr std::uint8_t vendorGet = 0xC1; // vendor request, interface recipient, device to host
        constexpr std::uint8_t vendorSet = 0x41; // the same, host to device

        constexpr std::uint8_t requestParameter = 1;
        constexpr std::uint8_t requestControl = 3;
        constexpr std::uint8_t requestMeterLevels = 4;
        constexpr std::uint8_t requestCommand = 5;

        constexpr std::uint8_t vendorClass = 0xFF;
        constexpr std::uint8_t vendorSubClass = 0xFF;

        constexpr int maxTransferLength = 0xFFFF; // wLength is 16 bits
        constexpr int stringBufferSize = 256;

        std::uint16_t parameterValue (std::uint8_t parameterId, std::uint8_t instance)
        {
            // Parameter id in the high byte, instance in the low one: id 0x12 with instance 3
            // gives 0x1203.
            return static_cast<std::uint16_t> ((parameterId << 8) | instance);
        }
    }

    // Holds its own reference, so the device outlives the list it was found in. Failing to open it
    // is no error here: the object is still created, with empty texts until open() can read them.
    MaronelUsbDevice::MaronelUsbDevice (libusb_device* listedDevice)
        : device (libusb_ref_device (listedDevice))
    {
        try
        {
            libusb_device_descriptor descriptor {};

            if (libusb_get_device_descriptor (device, &descriptor) < 0)
                throw DeviceException ("failed to get device descriptor");

            vendorId = descriptor.idVendor;
            productId = descriptor.idProduct;
            releaseNumber = descriptor.bcdDevice;

            productIndex = descriptor.iProduct;
            serialNumberIndex = descriptor.iSerialNumber;

            // The texts need no interface: another program's claim does not keep them from us.
            if (openHandle() == 0)
            {
                readTexts();
                closeHandle();
            }
        }
        catch (...)
        {
            // The destructor does not run when a constructor throws, so the handle and the
            // reference are given back here.
            close();
            libusb_unref_device (device);
            throw;
        }

        writeConsoleLine ("Device created: " + formatIds (vendorId, productId));
    }

    MaronelUsbDevice::~MaronelUsbDevice()
    {
        close();
        writeConsoleLine ("Device destroyed: " + formatIds (vendorId, productId));
        libusb_unref_device (device);
    }

    std::pair<std::uint16_t, std::uint16_t> MaronelUsbDevice::getIds() const { return { vendorId, productId }; }
    std::string MaronelUsbDevice::getProductName() const
    {
        // Copied under the lock because the first open() may be replacing the text meanwhile.
        const std::lock_guard<std::mutex> l (textLock);
        return productName;
    }

    std::string MaronelUsbDevice::getSerialNumber() const
    {
        const std::lock_guard<std::mutex> l (textLock);
        return serialNumber;
    }

    std::uint16_t MaronelUsbDevice::getReleaseNumber() const { return releaseNumber; }
    bool MaronelUsbDevice::isOpen() const { return opened; }

    // The texts are read before the claim, so a device whose interface is held elsewhere still
    // gets its names.
    int MaronelUsbDevice::open()
    {
        if (opened)
            return 0; // a second open would leak the first handle

        if (const auto result = openHandle(); result < 0)
            return result;

        // A device refused when it was found has its texts read at its first open.
        if (! textsRead)
            readTexts();

        // Requests to an interface another program holds would fail one by one: the open fails instead.
        if (const auto claimed = claimVendorInterface(); claimed < 0)
        {
            // Leaves isOpen() false, so the next open() goes through the whole sequence again.
            closeHandle();
            return claimed;
        }

        return 0;
    }

    void MaronelUsbDevice::close()
    {
        // The destructor and the constructor's failure path call this in either state, so a closed
        // device must pass through untouched.
        if (! opened)
            return;

        closeHandle();
    }

    // Opens the handle without touching an interface, which is all that reading the texts needs;
    // claiming is left to open().
    int MaronelUsbDevice::openHandle()
    {
        const auto result = libusb_open (device, &handle);

        if (result < 0)
        {
            handle = nullptr;
            writeConsoleLine (std::string ("Failed to open device error: ") + libusb_error_name (result));
            return result;
        }

        opened = true;
        return 0;
    }

    void MaronelUsbDevice::readTexts()
    {
        // Both transfers finish before the lock is taken, so a getter on another thread does not
        // wait for the device. Empty results count as read too: open() does not ask again.
        auto name = readStringDescriptor (productIndex);
        auto serial = readStringDescriptor (serialNumberIndex);

        const std::lock_guard<std::mutex> l (textLock);
        productName = std::move (name);
        serialNumber = std::move (serial);
        textsRead = true;
    }

    void MaronelUsbDevice::closeHandle()
    {
        // The claim belongs to the handle, so it is released while the handle still exists.
        if (interfaceClaimed)
            libusb_release_interface (handle, interfaceNumber);

        interfaceClaimed = false;
        libusb_close (handle);
        handle = nullptr;
        opened = false;
    }

    // Walks the first configuration for interfaces of the vendor class and subclass and claims the
    // last one found. Returns the result of the last claim tried, or 0 with nothing claimed when
    // no interface matches.
    int MaronelUsbDevice::claimVendorInterface()
    {
        if (! opened)
        {
            writeConsoleLine ("Device is not open, failed to claim interface", standardError);
            return LIBUSB_ERROR_NO_DEVICE;
        }

        if (libusb_has_capability (LIBUSB_CAP_SUPPORTS_DETACH_KERNEL_DRIVER) != 0)
            libusb_set_auto_detach_kernel_driver (handle, 1);

        libusb_config_descriptor* rawConfig = nullptr;
        // Index 0 is the first configuration the device lists, not necessarily the active one; its
        // bConfigurationValue identifies it below.
        const auto configResult = libusb_get_config_descriptor (device, 0, &rawConfig);

        if (configResult < 0)
            throw DeviceException ("failed to get configuration descriptor error", configResult);

        // Frees the descriptor on every way out, including the throw just below.
        const std::unique_ptr<libusb_config_descriptor, decltype (&libusb_free_config_descriptor)>
            config (rawConfig, &libusb_free_config_descriptor);

        if (config->interface == nullptr)
            throw DeviceException ("missing interface for configuration error", LIBUSB_ERROR_NOT_FOUND);

        // Setting a configuration the device already has resets it, and value 0 would unconfigure it:
        // only move it to the configuration we read when it is in another one.
        int currentConfiguration = 0;

        // Must come before the claims: libusb refuses to change the configuration while an
        // interface is claimed. If the current value cannot be read, the device is left as it is.
        if (libusb_get_configuration (handle, &currentConfiguration) == 0
            && currentConfiguration != config->bConfigurationValue)
            libusb_set_configuration (handle, config->bConfigurationValue);

        int result = 0;

        for (int i = 0; i < config->bNumInterfaces; ++i)
        {
            const auto& usbInterface = config->interface[i];

            for (int a = 0; a < usbInterface.num_altsetting; ++a)
            {
                const auto& setting = usbInterface.altsetting[a];

                if (setting.bInterfaceClass != vendorClass || setting.bInterfaceSubClass != vendorSubClass)
                    continue;

                // Taken from the descriptor, as an interface's number need not equal its position
                // i.
                const auto number = setting.bInterfaceNumber;

                // A kernel driver bound to the interface would make the claim fail as busy. A
                // failed detach is not handled here; it shows in the claim's result.
                if (libusb_kernel_driver_active (handle, number) == 1)
                {
                    writeConsoleLine ("Kernel Driver Active");

                    if (libusb_detach_kernel_driver (handle, number) == 0)
                        writeConsoleLine ("Kernel Driver Detached!");
                }

                if (interfaceClaimed && number != interfaceNumber)
                    libusb_release_interface (handle, interfaceNumber); // requests go to the last one only

                result = libusb_claim_interface (handle, number);
                interfaceNumber = number;
                interfaceClaimed = result >= 0;

                if (result < 0)
                    writeConsoleLine (std::string ("failed to claim interface err: ") + libusb_error_name (result), standardError);

                // A claim covers the interface with its alternate settings, so one match is
                // enough. The outer loop goes on: with vendor interfaces 3 and 4, 3 is claimed,
                // then released in favour of 4.
                break;
            }
        }

        return result;
    }

    std::string MaronelUsbDevice::readStringDescriptor (std::uint8_t index)
    {
        // In a device descriptor, index 0 means that the device has no such text.
        if (index == 0)
            return {};

        unsigned char text[stringBufferSize] {};
        const auto length = libusb_get_string_descriptor_ascii (handle, index, text, stringBufferSize);

        if (length <= 0)
            return {};

        // Sized by the returned count, not by searching for a terminator.
        std::string ascii (reinterpret_cast<const char*> (text), static_cast<size_t> (length));

        // Cleaned where it enters: a device's name is printed and logged, and may break no line there.
        for (auto& c : ascii)
            if (static_cast<unsigned char> (c) < 0x20 || c == 0x7f)
                c = ' ';

        return ascii;
    }

    void MaronelUsbDevice::checkTransferArguments (const void* data, int length, const char* what) const
    {
        // A closed device has a null handle, which must not reach libusb.
        if (! opened)
            throw DeviceException (std::string ("Device is not open, failed to send ") + what + " request");

        // Checked before the callers cast the length to 16 bits, where 65536 would become 0. A
        // null buffer is accepted only with length 0.
        if (length < 0 || length > maxTransferLength || (length > 0 && data == nullptr))
            throw DeviceException (std::string ("invalid buffer for ") + what + " request: length "
                                   + std::to_string (length));
    }

    // Returns the bytes received, possibly fewer than length, or a negative libusb error, which
    // the calling method turns into an exception that describes its request.
    int MaronelUsbDevice::controlIn (std::uint8_t request, std::uint16_t value, std::uint16_t index,
                              std::uint8_t* buffer, int length)
    {
        checkTransferArguments (buffer, length, "get");
        return libusb_control_transfer (handle, vendorGet, request, value, index, buffer,
                                        static_cast<std::uint16_t> (length), timeoutMs);
    }

    int MaronelUsbDevice::controlOut (std::uint8_t request, std::uint16_t value, std::uint16_t index,
                               const std::uint8_t* data, int length)
    {
        checkTransferArguments (data, length, "set");
        // libusb takes a non-const buffer for both directions; an OUT transfer only reads it.
        return libusb_control_transfer (handle, vendorSet, request, value, index, const_cast<std::uint8_t*> (data),
                                        static_cast<std::uint16_t> (length), timeoutMs);
    }

    int MaronelUsbDevice::sendCommandMessage (std::uint16_t command, const std::uint8_t* data, int length)
    {
        // The command fills the value field by itself, and the index field holds just the
        // interface number.
        const auto result = controlOut (requestCommand, command, interfaceNumber, data, length);

        if (result < 0)
            throw DeviceException ("failed to send set control request", result);

        return result;
    }

    int MaronelUsbDevice::setParameterValue (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId,
                                      const std::uint8_t* data, int length)
    {
        // The index field shares its two bytes: type 2 on interface 3 gives 0x0203.
        const auto result = controlOut (requestParameter, parameterValue (parameterId, instance),
                                        static_cast<std::uint16_t> ((type << 8) | interfaceNumber), data, length);

        if (result < 0)
            throw DeviceException ("failed to send set control request", result);

        return result;
    }

    int MaronelUsbDevice::getParameterValue (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId,
                                      std::uint8_t* buffer, int length)
    {
        const auto result = controlIn (requestParameter, parameterValue (parameterId, instance),
                                       static_cast<std::uint16_t> ((type << 8) | interfaceNumber), buffer, length);

        // The error name is built into the message here, so this text carries no " errCode: "
        // part.
        if (result < 0)
            throw DeviceException ("getParameterValue() type=" + std::to_string (type)
                                   + " instance=" + std::to_string (instance)
                                   + " parameterId=" + std::to_string (parameterId)
                                   + " failed: " + libusb_error_name (result));

        return result;
    }

    int MaronelUsbDevice::getControl (std::uint8_t* buffer, int length)
    {
        // Value and index are both 0: unlike the other requests, this one does not carry the
        // interface number.
        const auto result = controlIn (requestControl, 0, 0, buffer, length);

        if (result < 0)
            throw DeviceException ("failed to send get control request", result);

        return result;
    }

    // The size of levels on entry is the number asked for, and on return the number received.
    // Reusing the vector therefore asks for the last count again, or for 128 if nothing came.
    int MaronelUsbDevice::getMeterLevels (std::uint16_t meterId, std::vector<std::uint16_t>& levels)
    {
        if (levels.empty())
        {
            writeConsoleLine ("GetMeterLevels buffer size not specified, resizing!");
            levels.resize (128);
        }

        // Two bytes per level, so 128 levels ask for 256 bytes. Clearing the lowest bit turns the
        // 65535 limit into 65534, so no level is cut in half.
        const auto byteCount = static_cast<int> (std::min<size_t> (levels.size() * 2, maxTransferLength)) & ~1;
        std::vector<std::uint8_t> bytes (static_cast<size_t> (byteCount));

        const auto result = controlIn (requestMeterLevels, meterId, interfaceNumber, bytes.data(), byteCount);

        if (result < 0)
            throw DeviceException ("getMeterLevels() id=" + std::to_string (meterId)
                                   + " failed: " + libusb_error_name (result));

        // An odd last byte is dropped: 7 bytes received give 3 levels.
        const auto count = static_cast<size_t> (result / 2);
        levels.resize (count);

        // Low byte first whatever the host's byte order: 0x34 0x12 becomes 0x1234.
        for (size_t i = 0; i < count; ++i)
            levels[i] = tavra::littleEndian::get<std::uint16_t> (bytes.data() + 2 * i);

        return static_cast<int> (count);
    }
}
