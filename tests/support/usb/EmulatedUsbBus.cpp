#include "tests/support/usb/EmulatedUsbBus.h"

#include <umockdev.h>

#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <deque>
#include <stdexcept>

namespace tavra::test
{
    namespace
    {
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
    }

    //==============================================================================
    // One emulated usbfs node: URBs are answered when submitted and handed back when reaped.
    struct EmulatedUsbBus::Attached
    {
        std::shared_ptr<EmulatedUsbDevice> device;
        std::string devnode;
        std::atomic<bool> departed { false };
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

            if (departed)
                return complete (-1, ENODEV);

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

                case USBDEVFS_SETINTERFACE:
                {
                    auto* setting = umockdev_ioctl_data_resolve (arg, 0, sizeof (usbdevfs_setinterface), nullptr);
                    const auto* s = reinterpret_cast<usbdevfs_setinterface*> (setting->data);
                    const auto result = device->setInterface (s->interface, s->altsetting);
                    return result < 0 ? complete (-1, -result) : complete (0, 0);
                }

                case USBDEVFS_RESET:
                {
                    const auto result = device->reset();
                    return result < 0 ? complete (-1, -result) : complete (0, 0);
                }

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
        for (auto* nodes : { &attached, &departed })
            for (auto& [name, node] : *nodes)
                umockdev_testbed_detach_ioctl (testbed, node->devnode.c_str(), nullptr);

        attached.clear();
        departed.clear();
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
        auto device = std::make_shared<EmulatedVendorDevice> (p.vendorId, p.productId);
        plug (p.sysName, p.devnum, device, p.configuration);
        return device;
    }

    void EmulatedUsbBus::plug (const std::string& sysName, std::uint8_t devnum, std::shared_ptr<EmulatedUsbDevice> device,
                               std::uint8_t configuration)
    {
        const std::lock_guard<std::recursive_mutex> l (lock);
        attach (sysName, devnum, std::move (device), configuration);
    }

    void EmulatedUsbBus::attach (const std::string& sysName, std::uint8_t devnum,
                                 std::shared_ptr<EmulatedUsbDevice> device, std::uint8_t configuration)
    {
        const auto path = sysPath (sysName);
        GError* error = nullptr;

        if (! umockdev_testbed_add_from_string (testbed,
                                                deviceDescription (path, devnum,
                                                                   configuration == 0 ? "" : std::to_string (configuration),
                                                                   device->getDescriptors()).c_str(),
                                                &error))
            throw std::runtime_error (error->message);

        auto node = std::make_unique<Attached>();
        node->device = std::move (device);

        char devnode[64];
        std::snprintf (devnode, sizeof (devnode), "/dev/bus/usb/%03u/%03u", busNumber, devnum);
        node->devnode = devnode;

        // An address given out again: the node of the device that had it goes for good.
        if (const auto old = departed.find (node->devnode); old != departed.end())
        {
            umockdev_testbed_detach_ioctl (testbed, old->first.c_str(), nullptr);
            departed.erase (old);
        }

        node->handler = umockdev_ioctl_base_new();
        g_signal_connect (node->handler, "handle-ioctl", G_CALLBACK (&Attached::handleIoctl), node.get());

        if (! umockdev_testbed_attach_ioctl (testbed, devnode, node->handler, &error))
            throw std::runtime_error (error->message);

        umockdev_testbed_uevent (testbed, ("/sys" + path).c_str(), "add");
        attached[sysName] = std::move (node);
    }

    void EmulatedUsbBus::detach (const std::string& sysName)
    {
        const auto path = "/sys" + sysPath (sysName);
        umockdev_testbed_uevent (testbed, path.c_str(), "remove");

        if (const auto it = attached.find (sysName); it != attached.end())
        {
            it->second->departed = true;
            auto devnode = it->second->devnode;
            departed[devnode] = std::move (it->second);
            attached.erase (it);
        }

        umockdev_testbed_remove_device (testbed, path.c_str());
    }

    void EmulatedUsbBus::unplug (const std::string& sysName)
    {
        const std::lock_guard<std::recursive_mutex> l (lock);
        detach (sysName);
    }

    std::uint8_t EmulatedUsbBus::replug (const std::string& sysName)
    {
        const std::lock_guard<std::recursive_mutex> l (lock);
        const auto it = attached.find (sysName);

        if (it == attached.end())
            throw std::runtime_error ("no device at " + sysName);

        auto device = it->second->device;
        detach (sysName);

        const auto devnum = nextDevnum++;
        attach (sysName, devnum, std::move (device), 1);
        return devnum;
    }
}
