#include "tests/device_server/usb/umockdev/EmulatedUsbBus.h"

#include <umockdev.h>

#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace tavra::test
{
    namespace
    {
        // Descriptors as the devices report them (device descriptor, then the configuration).
        // The vendor interface is interface 1, behind an audio-control interface, as on the device.
        constexpr const char* vendorDeviceDescriptors =
            "1201000200000040%02X%02X%02X%02X140101020301"
            "0902290002010080FA"
            "090400000001010000"
            "0904010002FFFF0000"
            "0705810200020007050202000200";

        constexpr const char* hubDescriptors =
            "12010002090001406B1D0200000100000001"
            "09021900010100E000"
            "090400000109000000"
            "0705810304000C";

        constexpr const char* rootHubPath = "/devices/pci0000:00/0000:00:14.0/usb1";

        constexpr std::uint8_t busNumber = 1;

        std::string deviceDescription (const std::string& path, std::uint8_t devnum, const std::string& configuration,
                                       const std::string& descriptors)
        {
            char text[2048];
            std::snprintf (text, sizeof (text),
                           "P: %s\n"
                           "N: bus/usb/%03u/%03u\n"
                           "E: DEVNAME=/dev/bus/usb/%03u/%03u\n"
                           "E: DEVTYPE=usb_device\n"
                           "E: SUBSYSTEM=usb\n"
                           "E: BUSNUM=%03u\n"
                           "E: DEVNUM=%03u\n"
                           "A: busnum=%u\n"
                           "A: devnum=%u\n"
                           "A: speed=480\n"
                           "A: bConfigurationValue=%s\n"
                           "H: descriptors=%s\n",
                           path.c_str(), busNumber, devnum, busNumber, devnum, busNumber, devnum, busNumber, devnum,
                           configuration.c_str(), descriptors.c_str());
            return text;
        }

        void appendUtf16String (std::vector<std::uint8_t>& out, const std::string& text)
        {
            out.push_back (static_cast<std::uint8_t> (2 + 2 * text.size()));
            out.push_back (3);

            for (auto c : text)
            {
                out.push_back (static_cast<std::uint8_t> (c));
                out.push_back (0);
            }
        }
    }

    //==============================================================================
    void EmulatedVendorDevice::setParameter (Address address, std::vector<std::uint8_t> bytes)
    {
        const std::lock_guard<std::mutex> l (lock);
        parameters[address] = std::move (bytes);
    }

    std::vector<std::uint8_t> EmulatedVendorDevice::getParameter (Address address) const
    {
        const std::lock_guard<std::mutex> l (lock);
        const auto it = parameters.find (address);
        return it == parameters.end() ? std::vector<std::uint8_t>() : it->second;
    }

    void EmulatedVendorDevice::queueChangeRecords (const std::vector<std::uint8_t>& bytes)
    {
        const std::lock_guard<std::mutex> l (lock);
        changeQueue.insert (changeQueue.end(), bytes.begin(), bytes.end());
    }

    void EmulatedVendorDevice::setMeterLevels (std::uint16_t meterId, std::vector<std::uint16_t> levels)
    {
        const std::lock_guard<std::mutex> l (lock);
        meters[meterId] = std::move (levels);
    }

    void EmulatedVendorDevice::stallRequest (std::uint8_t vendorRequest)
    {
        const std::lock_guard<std::mutex> l (lock);
        stalled.insert (vendorRequest);
    }

    std::vector<ControlTransfer> EmulatedVendorDevice::vendorTransfers() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return transfers;
    }

    std::vector<unsigned int> EmulatedVendorDevice::claimedInterfaces() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return claims;
    }

    std::vector<unsigned int> EmulatedVendorDevice::configurationsSet() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return configurations;
    }

    void EmulatedVendorDevice::noteClaim (unsigned int interfaceNumber)
    {
        const std::lock_guard<std::mutex> l (lock);
        claims.push_back (interfaceNumber);
    }

    void EmulatedVendorDevice::noteConfiguration (unsigned int value)
    {
        const std::lock_guard<std::mutex> l (lock);
        configurations.push_back (value);
    }

    int EmulatedVendorDevice::answer (const ControlTransfer& setup, std::uint8_t* reply)
    {
        const std::lock_guard<std::mutex> l (lock);
        std::vector<std::uint8_t> out;

        const auto isVendor = (setup.requestType & 0x60) == 0x40;
        const auto isIn = (setup.requestType & 0x80) != 0;

        if (! isVendor)
        {
            if (setup.requestType != 0x80 || setup.request != 6 || (setup.value >> 8) != 3)
                return -EPIPE;

            const auto index = setup.value & 0xFF;

            if (index == 0)
                out = { 4, 3, 0x09, 0x04 };
            else if (index == 2)
                appendUtf16String (out, productName);
            else if (index == 3)
                appendUtf16String (out, serialNumber);
            else
                return -EPIPE;
        }
        else
        {
            transfers.push_back (setup);

            if (stalled.count (setup.request) != 0)
                return -EPIPE;

            const Address address { static_cast<std::uint8_t> (setup.index >> 8),
                                    static_cast<std::uint8_t> (setup.value & 0xFF),
                                    static_cast<std::uint8_t> (setup.value >> 8) };

            if (setup.request == 1 && ! isIn)
                parameters[address] = setup.data;
            else if (setup.request == 1)
                out = parameters[address];
            else if (setup.request == 3)
            {
                const auto n = std::min<size_t> (setup.length, changeQueue.size());
                out.assign (changeQueue.begin(), changeQueue.begin() + static_cast<long> (n));
                changeQueue.erase (changeQueue.begin(), changeQueue.begin() + static_cast<long> (n));
            }
            else if (setup.request == 4)
            {
                for (auto level : meters[setup.value])
                {
                    out.push_back (static_cast<std::uint8_t> (level & 0xFF));
                    out.push_back (static_cast<std::uint8_t> (level >> 8));
                }
            }
            else if (setup.request != 5)
                return -EPIPE;

            if (! isIn)
                return setup.length;
        }

        const auto n = std::min<size_t> (out.size(), setup.length);
        std::memcpy (reply, out.data(), n);
        return static_cast<int> (n);
    }

    //==============================================================================
    // One emulated usbfs node: URBs are answered when submitted and handed back when reaped.
    struct EmulatedUsbBus::Attached
    {
        std::shared_ptr<EmulatedVendorDevice> device;
        std::string devnode;
        UMockdevIoctlBase* handler = nullptr;
        std::mutex lock;
        std::deque<UMockdevIoctlData*> completed;

        ~Attached()
        {
            for (auto* urb : completed)
                g_object_unref (urb);

            if (handler != nullptr)
                g_object_unref (handler);
        }

        static gboolean handleIoctl (UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer userData)
        {
            return static_cast<Attached*> (userData)->handle (client) ? TRUE : FALSE;
        }

        bool handle (UMockdevIoctlClient* client)
        {
            const auto request = umockdev_ioctl_client_get_request (client);
            auto* arg = umockdev_ioctl_client_get_arg (client);

            const auto complete = [client] (long result, int error) {
                umockdev_ioctl_client_complete (client, result, error);
                return true;
            };

            switch (request)
            {
                case USBDEVFS_GET_CAPABILITIES:
                {
                    auto* caps = umockdev_ioctl_data_resolve (arg, 0, sizeof (std::uint32_t), nullptr);
                    *reinterpret_cast<std::uint32_t*> (caps->data) = USBDEVFS_CAP_BULK_CONTINUATION
                                                                  | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
                    return complete (0, 0);
                }

                case USBDEVFS_CLAIMINTERFACE:
                {
                    auto* number = umockdev_ioctl_data_resolve (arg, 0, sizeof (unsigned int), nullptr);
                    device->noteClaim (*reinterpret_cast<unsigned int*> (number->data));
                    return complete (0, 0);
                }

                case USBDEVFS_DISCONNECT_CLAIM:
                {
                    auto* claim = umockdev_ioctl_data_resolve (arg, 0, sizeof (usbdevfs_disconnect_claim), nullptr);
                    device->noteClaim (reinterpret_cast<usbdevfs_disconnect_claim*> (claim->data)->interface);
                    return complete (0, 0);
                }

                case USBDEVFS_SETCONFIGURATION:
                {
                    auto* value = umockdev_ioctl_data_resolve (arg, 0, sizeof (unsigned int), nullptr);
                    device->noteConfiguration (*reinterpret_cast<unsigned int*> (value->data));
                    return complete (0, 0);
                }

                case USBDEVFS_RELEASEINTERFACE:
                    return complete (0, 0);

                case USBDEVFS_GETDRIVER:
                    return complete (-1, ENODATA); // no kernel driver bound

                case USBDEVFS_SUBMITURB:
                    return submit (arg) ? complete (0, 0) : complete (-1, EINVAL);

                case USBDEVFS_REAPURB:
                case USBDEVFS_REAPURBNDELAY:
                {
                    UMockdevIoctlData* urb = nullptr;

                    {
                        const std::lock_guard<std::mutex> l (lock);

                        if (! completed.empty())
                        {
                            urb = completed.front();
                            completed.pop_front();
                        }
                    }

                    if (urb == nullptr)
                        return complete (-1, EAGAIN);

                    auto* slot = umockdev_ioctl_data_resolve (arg, 0, sizeof (void*), nullptr);
                    umockdev_ioctl_data_set_ptr (slot, 0, urb);
                    g_object_unref (urb);
                    return complete (0, 0);
                }

                default: // e.g. reattaching a kernel driver on release: there is none
                    return complete (-1, ENOTTY);
            }
        }

        bool submit (UMockdevIoctlData* arg)
        {
            auto* urbData = umockdev_ioctl_data_resolve (arg, 0, sizeof (usbdevfs_urb), nullptr);
            auto* urb = reinterpret_cast<usbdevfs_urb*> (urbData->data);

            if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < 8)
                return false;

            auto* bufferData = umockdev_ioctl_data_resolve (urbData, offsetof (usbdevfs_urb, buffer),
                                                            static_cast<gsize> (urb->buffer_length), nullptr);
            auto* buffer = bufferData->data;

            ControlTransfer setup;
            setup.requestType = buffer[0];
            setup.request = buffer[1];
            setup.value = static_cast<std::uint16_t> (buffer[2] | (buffer[3] << 8));
            setup.index = static_cast<std::uint16_t> (buffer[4] | (buffer[5] << 8));
            setup.length = static_cast<std::uint16_t> (buffer[6] | (buffer[7] << 8));

            if ((setup.requestType & 0x80) == 0)
                setup.data.assign (buffer + 8, buffer + 8 + std::min<int> (setup.length, urb->buffer_length - 8));

            const auto result = device->answer (setup, buffer + 8);
            urb->status = result < 0 ? result : 0;
            urb->actual_length = result < 0 ? 0 : result;

            g_object_ref (urbData);
            const std::lock_guard<std::mutex> l (lock);
            completed.push_back (urbData);
            return true;
        }
    };

    //==============================================================================
    EmulatedUsbBus::EmulatedUsbBus()
        : testbed (umockdev_testbed_new())
    {
        addHub ("usb1", 1);
    }

    EmulatedUsbBus::~EmulatedUsbBus()
    {
        for (auto& [sysName, node] : attached)
            umockdev_testbed_detach_ioctl (testbed, node->devnode.c_str(), nullptr);

        attached.clear();
        g_object_unref (testbed);
    }

    bool EmulatedUsbBus::isAvailable()
    {
        const auto* preload = std::getenv ("LD_PRELOAD");
        return preload != nullptr && std::strstr (preload, "libumockdev-preload") != nullptr;
    }

    std::string EmulatedUsbBus::sysPath (const std::string& sysName) const
    {
        if (sysName == "usb1")
            return rootHubPath;

        const auto dot = sysName.rfind ('.');
        const auto parent = dot == std::string::npos ? std::string ("usb1") : sysName.substr (0, dot);
        return sysPath (parent) + "/" + sysName;
    }

    void EmulatedUsbBus::addHub (const std::string& sysName, std::uint8_t devnum)
    {
        GError* error = nullptr;

        if (! umockdev_testbed_add_from_string (testbed, deviceDescription (sysPath (sysName), devnum, "1",
                                                                            hubDescriptors).c_str(), &error))
            throw std::runtime_error (error->message);
    }

    std::shared_ptr<EmulatedVendorDevice> EmulatedUsbBus::plug (const Plug& p)
    {
        char descriptors[256];
        std::snprintf (descriptors, sizeof (descriptors), vendorDeviceDescriptors,
                       p.vendorId & 0xFF, p.vendorId >> 8, p.productId & 0xFF, p.productId >> 8);

        const auto path = sysPath (p.sysName);
        GError* error = nullptr;

        if (! umockdev_testbed_add_from_string (testbed,
                                                deviceDescription (path, p.devnum,
                                                                   p.configuration == 0 ? "" : std::to_string (p.configuration),
                                                                   descriptors).c_str(),
                                                &error))
            throw std::runtime_error (error->message);

        auto node = std::make_unique<Attached>();
        node->device = std::make_shared<EmulatedVendorDevice>();

        char devnode[64];
        std::snprintf (devnode, sizeof (devnode), "/dev/bus/usb/%03u/%03u", busNumber, p.devnum);
        node->devnode = devnode;
        node->handler = umockdev_ioctl_base_new();
        g_signal_connect (node->handler, "handle-ioctl", G_CALLBACK (&Attached::handleIoctl), node.get());

        if (! umockdev_testbed_attach_ioctl (testbed, devnode, node->handler, &error))
            throw std::runtime_error (error->message);

        umockdev_testbed_uevent (testbed, ("/sys" + path).c_str(), "add");

        auto device = node->device;
        attached[p.sysName] = std::move (node);
        return device;
    }

    void EmulatedUsbBus::unplug (const std::string& sysName)
    {
        const auto path = "/sys" + sysPath (sysName);
        umockdev_testbed_uevent (testbed, path.c_str(), "remove");

        if (const auto it = attached.find (sysName); it != attached.end())
        {
            umockdev_testbed_detach_ioctl (testbed, it->second->devnode.c_str(), nullptr);
            attached.erase (it);
        }

        umockdev_testbed_remove_device (testbed, path.c_str());
    }
}
