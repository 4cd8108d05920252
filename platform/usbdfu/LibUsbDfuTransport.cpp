/*
 * Finds DFU interfaces on the bus through libusb and carries control requests to one opened
 * device. A device list is taken first, findInterfaces walks its descriptors and keeps a
 * referenced device for each entry it returns, and open takes the position of such an entry. The
 * calls for strings, interfaces, reset and transfers work on the handle that open sets, so they
 * need a successful open before them. Searches use short-lived handles and leave that one alone.
 */
#include "platform/usbdfu/LibUsbDfuTransport.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cstdio>

namespace Dfu
{
    // The transport's errors are libusb's, passed through as they are.
    static_assert (DfuTransport::ioError == int (LIBUSB_ERROR_IO) && DfuTransport::noDevice == int (LIBUSB_ERROR_NO_DEVICE)
                   && DfuTransport::notFound == int (LIBUSB_ERROR_NOT_FOUND) && DfuTransport::timedOut == int (LIBUSB_ERROR_TIMEOUT)
                   && DfuTransport::stalled == int (LIBUSB_ERROR_PIPE));

    namespace
    {
        constexpr std::uint8_t dfuClass = 0xFE, dfuSubclass = 1, dfuModeProtocol = 2;
        constexpr int maxPortDepth = 7;

        // Class requests to the interface, host to device and device to host.
        constexpr std::uint8_t requestOut = 0x21;
        // 0x80 for device to host, 0x20 for a class request and 1 for an interface as recipient;
        // without the 0x80 it is requestOut.
        constexpr std::uint8_t requestIn = 0xA1;

        std::string readAsciiString (libusb_device_handle* handle, std::uint8_t index, int capacity, const char* fallback)
        {
            // Index 0 is how a USB descriptor says that it has no such string, so the device is
            // not asked.
            if (index == 0)
                return fallback;

            std::vector<unsigned char> text (static_cast<size_t> (capacity) + 1, 0);
            const auto length = libusb_get_string_descriptor_ascii (handle, index, text.data(), capacity);
            return length < 0 ? std::string (fallback) : std::string (reinterpret_cast<const char*> (text.data()), static_cast<size_t> (length));
        }

        bool isDfuSetting (const libusb_interface_descriptor& setting)
        {
            // The protocol is not compared, so settings in run-time mode match as well as those in
            // DFU mode.
            return setting.bInterfaceClass == dfuClass && setting.bInterfaceSubClass == dfuSubclass;
        }

        // The configuration's functional descriptor, else that of its first DFU setting that has one, else the
        // one the device gives on request.
        DfuFunctionalDescriptor readFunctionalDescriptor (libusb_device* device, const libusb_config_descriptor& config,
                                                          const DfuLog& log)
        {
            std::uint8_t raw[DfuFunctionalDescriptor::size] {};
            int copied = 0;
            auto found = DfuFunctionalDescriptor::find (config.extra, config.extra_length, raw, copied, log);
            auto hasDfuInterface = false;

            for (int n = 0; n < config.bNumInterfaces; ++n)
                for (int a = 0; a < config.interface[n].num_altsetting; ++a)
                    if (const auto& setting = config.interface[n].altsetting[a]; isDfuSetting (setting))
                    {
                        // Noted even when a descriptor has been found already, since fromBytes is
                        // told of it at the end.
                        hasDfuInterface = true;

                        if (! found)
                            found = DfuFunctionalDescriptor::find (setting.extra, setting.extra_length, raw, copied, log);
                    }

            if (! found && hasDfuInterface)
            {
                libusb_device_handle* h = nullptr;

                if (libusb_open (device, &h) == 0)
                {
                    // The value holds the descriptor type in its high byte and index 0 in its low
                    // byte.
                    const auto r = libusb_control_transfer (h, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                                            DfuFunctionalDescriptor::descriptorType << 8, 0, raw,
                                                            DfuFunctionalDescriptor::size, 1000);
                    libusb_close (h);

                    if (r > 0)
                    {
                        found = true;
                        // The smallest of what arrived, the length the descriptor states and the
                        // room in raw: 9 bytes received with a first byte of 7 count as 7.
                        copied = std::min<int> ({ r, raw[0], DfuFunctionalDescriptor::size });
                    }
                }

                if (! found)
                {
                    if (log)
                        log ("Device has DFU interface, but has no DFU functional descriptor");
                    // Seven bytes with just the length and type filled in, so that fromBytes still
                    // gets a descriptor, one whose other fields are 0.
                    copied = 7;
                    raw[0] = 7;
                    raw[1] = DfuFunctionalDescriptor::descriptorType;
                    raw[2] = raw[3] = raw[4] = raw[5] = raw[6] = 0;
                }
            }

            return DfuFunctionalDescriptor::fromBytes (raw, copied, hasDfuInterface, log);
        }
    }

    //==============================================================================
    LibUsbDfuTransport::LibUsbDfuTransport (DfuLog sink)
        : log (std::move (sink))
    {
        if (libusb_init (&context) < 0)
        {
            write ("Failed to initialise LibUSB");
            // A null context marks the transport as unavailable: refreshDeviceList returns at
            // once, the device count stays 0 for searches, and the destructor skips libusb_exit.
            context = nullptr;
            return;
        }

        if (libusb_has_capability (LIBUSB_CAP_HAS_HOTPLUG) != 0)
            write ("hotplug supported");

        refreshDeviceList();
    }

    LibUsbDfuTransport::~LibUsbDfuTransport()
    {
        // The handle, the device references and the list belong to the context, so they go before
        // libusb_exit ends it.
        close();
        releaseInterfaces();

        if (deviceList != nullptr)
            libusb_free_device_list (deviceList, 1);

        if (context != nullptr)
            libusb_exit (context);
    }

    void LibUsbDfuTransport::write (const std::string& line) const
    {
        if (log)
            log (line);
    }

    void LibUsbDfuTransport::refreshDeviceList()
    {
        if (context == nullptr)
            return;

        // The 1 also drops the list's reference to each device. Devices kept by the last search
        // have a reference of their own, so open can still use them after a refresh.
        if (deviceList != nullptr)
            libusb_free_device_list (deviceList, 1);

        deviceList = nullptr;
        deviceCount = libusb_get_device_list (context, &deviceList);

        if (deviceCount < 0)
        {
            // An error code in the count becomes an empty list, so searches find nothing until a
            // later refresh succeeds.
            deviceList = nullptr;
            deviceCount = 0;
        }
    }

    void LibUsbDfuTransport::releaseInterfaces()
    {
        // Gives back one reference per entry, also when the same device is in the vector several
        // times. An open handle is not affected, as libusb_open takes its own reference.
        for (auto* device : foundDevices)
            libusb_unref_device (device);

        foundDevices.clear();
    }

    std::vector<DfuTransport::FoundInterface> LibUsbDfuTransport::findInterfaces (const Filter& wanted, const Filter& named)
    {
        releaseInterfaces();
        std::vector<FoundInterface> found;

        for (long i = 0; i < deviceCount; ++i)
        {
            auto* device = deviceList[i];
            libusb_device_descriptor descriptor {};

            if (libusb_get_device_descriptor (device, &descriptor) < 0)
                continue;

            std::uint8_t ports[maxPortDepth] {};
            const auto depth = libusb_get_port_numbers (device, ports, maxPortDepth);

            // Holds what is common to the whole device and, further down, to one configuration;
            // each matching setting starts from a copy of it.
            FoundInterface unit;
            unit.busNumber = libusb_get_bus_number (device);
            unit.deviceAddress = libusb_get_device_address (device);
            unit.portNumber = libusb_get_port_number (device);
            // A negative depth is an error code and leaves the path empty.
            unit.portPath.assign (ports, ports + std::max (depth, 0));
            unit.vendorId = descriptor.idVendor;
            unit.productId = descriptor.idProduct;
            unit.bcdDevice = descriptor.bcdDevice;
            unit.maxPacketSize0 = descriptor.bMaxPacketSize0;
            unit.manufacturerIndex = descriptor.iManufacturer;
            unit.productIndex = descriptor.iProduct;

            for (std::uint8_t c = 0; c < descriptor.bNumConfigurations; ++c)
            {
                libusb_config_descriptor* config = nullptr;

                // Gives up on the device's remaining configurations but keeps the entries already
                // found.
                if (libusb_get_config_descriptor (device, c, &config) < 0)
                    break;

                unit.functional = readFunctionalDescriptor (device, *config, log);
                unit.configuration = config->bConfigurationValue;

                for (int n = 0; n < config->bNumInterfaces; ++n)
                {
                    for (int a = 0; a < config->interface[n].num_altsetting; ++a)
                    {
                        const auto& setting = config->interface[n].altsetting[a];

                        if (! isDfuSetting (setting))
                            continue;

                        // One entry for each alternate setting: a device with three DFU settings
                        // can appear three times, at three indexes.
                        auto entry = unit;
                        entry.interfaceNumber = setting.bInterfaceNumber;
                        entry.alternateSetting = setting.bAlternateSetting;
                        entry.dfuMode = setting.bInterfaceProtocol == dfuModeProtocol;

                        // Asked before the open below, so an unwanted setting costs no string
                        // reads and logs no failure to open.
                        if (wanted != nullptr && ! wanted (entry))
                            continue;

                        libusb_device_handle* h = nullptr;

                        if (const auto r = libusb_open (device, &h); r < 0)
                        {
                            char line[128];
                            // The ids are padded to four hex digits: 0x12 prints as 0012.
                            std::snprintf (line, sizeof (line), "Cannot open DFU device %04x:%04x found on devnum %i ",
                                           descriptor.idVendor, descriptor.idProduct, entry.deviceAddress);
                            write (std::string (line) + " error: " + getErrorName (r));
                            continue;
                        }

                        entry.alternateName = readAsciiString (h, setting.iInterface, 254, "UNKNOWN");
                        entry.serialNumber = readAsciiString (h, descriptor.iSerialNumber, 254, "UNKNOWN");
                        entry.productName = readAsciiString (h, descriptor.iProduct, 254, "UNKNOWN");
                        // Closed before the second filter is asked, so a rejected entry leaves no
                        // handle behind.
                        libusb_close (h);

                        if (named != nullptr && ! named (entry))
                            continue;

                        // Pushed together with the entry below, so that the same index means the
                        // same device in both vectors; open relies on this.
                        foundDevices.push_back (libusb_ref_device (device));
                        found.push_back (std::move (entry));
                    }
                }

                // The continue statements above stay within the inner loops, so each configuration
                // that was read is freed here. The entries hold copies and do not point into it.
                libusb_free_config_descriptor (config);
            }
        }

        return found;
    }

    //==============================================================================
    int LibUsbDfuTransport::open (std::size_t foundIndex)
    {
        // Comes before the index check, so a call with a bad index also leaves no device open.
        close();

        if (foundIndex >= foundDevices.size())
            return LIBUSB_ERROR_NOT_FOUND;

        // libusb sets the handle only on success; after a failure it is still null from the close
        // above.
        return libusb_open (foundDevices[foundIndex], &handle);
    }

    void LibUsbDfuTransport::close()
    {
        if (handle != nullptr)
            libusb_close (handle);

        // Lets open and the destructor call close again without closing the same handle twice.
        handle = nullptr;
    }

    std::string LibUsbDfuTransport::readString (std::uint8_t descriptorIndex, int capacity, const char* fallback)
    {
        return readAsciiString (handle, descriptorIndex, capacity, fallback);
    }

    int LibUsbDfuTransport::claimInterface (std::uint8_t interfaceNumber)
    {
        return libusb_claim_interface (handle, interfaceNumber);
    }

    int LibUsbDfuTransport::releaseInterface (std::uint8_t interfaceNumber)
    {
        return libusb_release_interface (handle, interfaceNumber);
    }

    int LibUsbDfuTransport::setAlternateSetting (std::uint8_t interfaceNumber, std::uint8_t alternateSetting)
    {
        // libusb needs the interface to be claimed before its alternate setting is changed.
        return libusb_set_interface_alt_setting (handle, interfaceNumber, alternateSetting);
    }

    int LibUsbDfuTransport::resetDevice()
    {
        // libusb answers not found when the device has to be enumerated anew. The handle is then
        // of no more use: the way back is close, refreshDeviceList, a new search and open.
        return libusb_reset_device (handle);
    }

    int LibUsbDfuTransport::controlIn (std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                       std::uint8_t* data, std::uint16_t length, unsigned int timeoutMs)
    {
        // Gives the number of bytes received, which can be less than length. A timeout of 0 means
        // no limit to libusb.
        return libusb_control_transfer (handle, requestIn, request, value, index, data, length, timeoutMs);
    }

    int LibUsbDfuTransport::controlOut (std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                        const std::uint8_t* data, std::uint16_t length, unsigned int timeoutMs)
    {
        // libusb only reads the data of an outgoing transfer.
        return libusb_control_transfer (handle, requestOut, request, value, index, const_cast<std::uint8_t*> (data),
                                        length, timeoutMs);
    }

    const char* LibUsbDfuTransport::getErrorName (int error) const
    {
        // The text is a constant of the library and must not be freed.
        return libusb_error_name (error);
    }
}
