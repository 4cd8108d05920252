/*
 * Puts emulated USB devices on a umockdev testbed, so that code using usbfs can find, open and
 * drive them. Each plugged device gets a node whose ioctl handler keeps claims and URBs per open
 * file: submitting asks the device for its answer, and reaping hands the finished URB back. A
 * detached node moves from the attached to the departed ones, where files still open can collect
 * what ended. Changes a device asks for itself are queued and carried out by a thread. The bus's
 * lock is taken before a node's or a device's, and a node's is not held while its device is
 * called.
 */
#include "tests/support/usb/EmulatedUsbBus.h"

#include <umockdev.h>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <deque>
#include <set>
#include <stdexcept>

namespace tavra::test
{
    namespace
    {
        // The descriptors every hub made by addHub presents, as the hex text a testbed description
        // takes.
        constexpr const char* hubDescriptors =
            "12010002090001406B1D0200000100000001"
            "09021900010100E000"
            "090400000109000000"
            "0705810304000C";

        // Every path made by sysPath starts here.
        constexpr const char* rootHubPath = "/devices/pci0000:00/0000:00:14.0/usb1";

        constexpr std::uint8_t busNumber = 1;

        // Writes a device in umockdev's description format: P is its sysfs path, N its node, E a
        // udev property, A a sysfs attribute and H an attribute given in hex. Address 5 becomes
        // the node bus/usb/001/005.
        std::string deviceDescription (const std::string& path, std::uint8_t devnum, const std::string& configuration,
                                       const std::string& descriptors)
        {
            // The whole text has to fit, the descriptors in hex included (two characters a byte);
            // snprintf cuts off the rest.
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
    // One emulated usbfs node. Each open file of it is a client with URBs and claims of its own, as usbfs
    // keeps them per file (an interface one file claimed is refused to the others with EBUSY, explicitly or
    // by a request to it): URBs are answered when submitted and handed back to their client when reaped;
    // one the device does not answer waits until its client discards it (a time-out). A file closed (its
    // process ended) gives its claims back, as usbfs does at the file's release: umockdev 0.17 declares
    // "client-vanished" but never emits it, so a client is forgotten once umockdev lets go of it, after its
    // connection closed (a weak reference).
    struct EmulatedUsbBus::Attached
    {
        // What one open file has at this node. Both queues own a reference to each URB in them,
        // given up when the URB is reaped or by release.
        struct Client
        {
            std::deque<UMockdevIoctlData*> completed;
            std::vector<UMockdevIoctlData*> pending;
            std::set<unsigned int> claimed;
        };

        std::shared_ptr<EmulatedUsbDevice> device;
        std::string devnode;
        // Atomic because handle reads it without the lock. It is set under the lock, which is what
        // submit relies on.
        std::atomic<bool> departed { false };
        UMockdevIoctlBase* handler = nullptr;
        // Guards the clients. Calls to the device are made without it, as they may take long and
        // lock the device's own mutex.
        std::mutex lock;
        // The keys are not owned: a weak reference tells when a client goes, and its entry is then
        // removed.
        std::map<UMockdevIoctlClient*, Client> clients;

        ~Attached()
        {
            for (auto& [client, state] : clients)
            {
                release (state);
                // A client may outlive the node; without this its end would call back into freed
                // memory.
                g_object_weak_unref (G_OBJECT (client), &Attached::clientFinalised, this);
            }

            if (handler != nullptr)
                g_object_unref (handler);
        }

        // Drops the references to the URBs but leaves the claims, since its callers discard the
        // whole client state right after.
        static void release (Client& state)
        {
            for (auto* urb : state.completed)
                g_object_unref (urb);

            for (auto* urb : state.pending)
                g_object_unref (urb);

            state.completed.clear();
            state.pending.clear();
        }

        static gboolean handleIoctl (UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer userData)
        {
            // TRUE tells umockdev that the request has been dealt with; handle completes every
            // request itself, the unknown ones with an error.
            return static_cast<Attached*> (userData)->handle (client) ? TRUE : FALSE;
        }

        // The device went: usbfs ends every URB still pending, as the host controller gives them back.
        void depart()
        {
            const std::lock_guard<std::mutex> l (lock);
            // Set under the same lock as the queues change: a URB submitted at this moment is
            // either pending already and ended below, or submit sees the flag and ends it itself.
            departed = true;

            for (auto& [client, state] : clients)
            {
                for (auto* urbData : state.pending)
                {
                    auto* urb = reinterpret_cast<usbdevfs_urb*> (urbData->data);
                    urb->status = -ESHUTDOWN;
                    urb->actual_length = 0;
                    // The reference moves along with the URB, so the count stays as it is.
                    state.completed.push_back (urbData);
                }

                state.pending.clear();
            }
        }

        // A file closed: usbfs gives back its claims and forgets its URBs.
        static void clientVanished (UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer userData)
        {
            auto* self = static_cast<Attached*> (userData);
            const std::lock_guard<std::mutex> l (self->lock);

            if (const auto found = self->clients.find (client); found != self->clients.end())
            {
                release (found->second);
                // Taken back before the entry goes, because the destructor does so only for
                // clients still in the map.
                g_object_weak_unref (G_OBJECT (found->first), &Attached::clientFinalised, self);
                self->clients.erase (found);
            }
        }

        // umockdev let go of a client: its file is closed for good.
        static void clientFinalised (gpointer userData, GObject* gone)
        {
            auto* self = static_cast<Attached*> (userData);
            const std::lock_guard<std::mutex> l (self->lock);

            // The object is being destroyed, so its address serves as a key and nothing more. The
            // weak reference ends with it and needs no removal.
            if (const auto found = self->clients.find (reinterpret_cast<UMockdevIoctlClient*> (gone)); found != self->clients.end())
            {
                release (found->second);
                self->clients.erase (found);
            }
        }

        // A client's state, the client watched from its first request (lock held).
        Client& stateOf (UMockdevIoctlClient* client)
        {
            // Adds an empty state for a new client and otherwise finds the one there. The
            // reference returned stays valid while other clients come and go, as a map does not
            // move its elements.
            const auto [it, added] = clients.try_emplace (client);

            if (added)
                g_object_weak_ref (G_OBJECT (client), &Attached::clientFinalised, this);

            return it->second;
        }

        // The interfaces open files have claimed, but the one file's own (null: every file's).
        std::set<unsigned int> claimedByOthers (UMockdevIoctlClient* client)
        {
            // Takes the lock itself, so it must not be called with the lock held. The result is a
            // copy, which a caller can pass on to the device.
            const std::lock_guard<std::mutex> l (lock);
            std::set<unsigned int> claimed;

            for (const auto& [other, state] : clients)
                if (other != client)
                    claimed.insert (state.claimed.begin(), state.claimed.end());

            return claimed;
        }

        // As usbfs: a kernel driver's interface, or one another open file has claimed, is refused with EBUSY;
        // claiming one's own again succeeds. A request claims its interface unasked (not noted at the device).
        int claim (UMockdevIoctlClient* client, unsigned int interfaceNumber, bool asked = true)
        {
            if (! device->getKernelDriver (interfaceNumber).empty())
                return EBUSY;

            {
                // The check and the entry are made under one lock, so two files asking at once
                // cannot both get the interface.
                const std::lock_guard<std::mutex> l (lock);

                for (const auto& [other, state] : clients)
                    if (other != client && state.claimed.count (interfaceNumber) != 0)
                        return EBUSY;

                stateOf (client).claimed.insert (interfaceNumber);
            }

            if (asked)
                device->noteClaim (interfaceNumber);

            return 0;
        }

        bool handle (UMockdevIoctlClient* client)
        {
            // Every path below ends in exactly one completion, with a result of 0 or more, or with
            // -1 and an errno.
            const auto request = umockdev_ioctl_client_get_request (client);
            auto* arg = umockdev_ioctl_client_get_arg (client);

            // The client's memory is read through its socket: one that died meanwhile has none to give, and
            // resolving then yields nothing (EFAULT, as usbfs answers an unreadable argument).
            const auto complete = [client] (long result, int error) {
                umockdev_ioctl_client_complete (client, result, error);
                return true;
            };

            // As usbfs, a node whose device went refuses everything but reaping, which hands back what
            // completed (the URBs that were pending end as the device went) before it says ENODEV: a client
            // waiting for a transfer learns its end.
            if (departed && request != USBDEVFS_REAPURB && request != USBDEVFS_REAPURBNDELAY)
                return complete (-1, ENODEV);

            switch (request)
            {
                case USBDEVFS_GET_CAPABILITIES:
                {
                    // The argument is a pointer in the client's memory. Resolving gives a local
                    // copy of what it points to, and what is written there goes back to the client
                    // on completion.
                    auto* caps = umockdev_ioctl_data_resolve (arg, 0, sizeof (std::uint32_t), nullptr);

                    if (caps == nullptr)
                        return complete (-1, EFAULT);

                    *reinterpret_cast<std::uint32_t*> (caps->data) = USBDEVFS_CAP_BULK_CONTINUATION
                                                                  | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
                    return complete (0, 0);
                }

                case USBDEVFS_CLAIMINTERFACE:
                {
                    auto* number = umockdev_ioctl_data_resolve (arg, 0, sizeof (unsigned int), nullptr);

                    if (number == nullptr)
                        return complete (-1, EFAULT);

                    const auto error = claim (client, *reinterpret_cast<unsigned int*> (number->data));
                    return error != 0 ? complete (-1, error) : complete (0, 0);
                }

                case USBDEVFS_DISCONNECT_CLAIM:
                {
                    auto* data = umockdev_ioctl_data_resolve (arg, 0, sizeof (usbdevfs_disconnect_claim), nullptr);

                    if (data == nullptr)
                        return complete (-1, EFAULT);

                    const auto* request = reinterpret_cast<usbdevfs_disconnect_claim*> (data->data);
                    const auto bound = device->getKernelDriver (request->interface);
                    // The field has a fixed size and may be filled to its end without a
                    // terminating zero, hence the bounded length.
                    const std::string named (request->driver, strnlen (request->driver, sizeof (request->driver)));

                    if (! bound.empty())
                    {
                        // The flags matter only while a kernel driver is bound. IF_DRIVER goes on
                        // only if it is the named one, EXCEPT_DRIVER only if it is not: with
                        // "usbfs" excepted, an interface held by "snd-usb-audio" is disconnected
                        // and then claimed.
                        if (((request->flags & USBDEVFS_DISCONNECT_CLAIM_IF_DRIVER) != 0 && bound != named)
                            || ((request->flags & USBDEVFS_DISCONNECT_CLAIM_EXCEPT_DRIVER) != 0 && bound == named))
                            return complete (-1, EBUSY);

                        // The device reports a negative errno while completion wants it positive,
                        // so the sign is turned, here and in the cases below.
                        if (const auto r = device->disconnectKernelDriver (request->interface); r < 0)
                            return complete (-1, -r);
                    }

                    const auto error = claim (client, request->interface);
                    return error != 0 ? complete (-1, error) : complete (0, 0);
                }

                case USBDEVFS_RELEASEINTERFACE:
                {
                    auto* number = umockdev_ioctl_data_resolve (arg, 0, sizeof (unsigned int), nullptr);

                    if (number == nullptr)
                        return complete (-1, EFAULT);

                    const std::lock_guard<std::mutex> l (lock);
                    // Releasing an interface the file does not hold changes nothing and succeeds.
                    // No kernel driver returns by this; that takes USBDEVFS_CONNECT.
                    stateOf (client).claimed.erase (*reinterpret_cast<unsigned int*> (number->data));
                    return complete (0, 0);
                }

                case USBDEVFS_GETDRIVER:
                {
                    auto* data = umockdev_ioctl_data_resolve (arg, 0, sizeof (usbdevfs_getdriver), nullptr);

                    if (data == nullptr)
                        return complete (-1, EFAULT);

                    auto* query = reinterpret_cast<usbdevfs_getdriver*> (data->data);
                    // A kernel driver is named first. Failing that, "usbfs" stands for a claim by
                    // any open file, the asking one included.
                    auto name = device->getKernelDriver (query->interface);

                    if (name.empty() && claimedByOthers (nullptr).count (query->interface) != 0)
                        name = "usbfs";

                    if (name.empty())
                        return complete (-1, ENODATA);

                    std::snprintf (query->driver, sizeof (query->driver), "%s", name.c_str());
                    return complete (0, 0);
                }

                case USBDEVFS_IOCTL:
                {
                    auto* data = umockdev_ioctl_data_resolve (arg, 0, sizeof (usbdevfs_ioctl), nullptr);

                    if (data == nullptr)
                        return complete (-1, EFAULT);

                    // This request wraps another one aimed at a single interface. Disconnecting
                    // and connecting a kernel driver are answered; other codes get ENOTTY.
                    const auto* command = reinterpret_cast<usbdevfs_ioctl*> (data->data);

                    if (command->ioctl_code == static_cast<int> (USBDEVFS_DISCONNECT))
                    {
                        const auto r = device->disconnectKernelDriver (static_cast<unsigned int> (command->ifno));
                        return r < 0 ? complete (-1, -r) : complete (0, 0);
                    }

                    // An interface a file has claimed has usbfs for its driver: none other binds to it.
                    if (command->ioctl_code == static_cast<int> (USBDEVFS_CONNECT))
                    {
                        const auto claimed = claimedByOthers (nullptr);
                        const auto number = static_cast<unsigned int> (command->ifno);

                        if (claimed.count (number) != 0)
                            return complete (-1, EBUSY);

                        // The claims go along because a driver probed at one interface may take
                        // others too, and must leave out those that files hold.
                        const auto r = device->connectKernelDriver (number, claimed);
                        return r < 0 ? complete (-1, -r) : complete (r, 0);
                    }

                    return complete (-1, ENOTTY);
                }

                case USBDEVFS_SETCONFIGURATION:
                {
                    auto* value = umockdev_ioctl_data_resolve (arg, 0, sizeof (unsigned int), nullptr);

                    if (value == nullptr)
                        return complete (-1, EFAULT);

                    // The value is handed to the device and the request succeeds; the claims and
                    // the node's bConfigurationValue stay as they are.
                    device->noteConfiguration (*reinterpret_cast<unsigned int*> (value->data));
                    return complete (0, 0);
                }

                case USBDEVFS_SETINTERFACE:
                {
                    auto* setting = umockdev_ioctl_data_resolve (arg, 0, sizeof (usbdevfs_setinterface), nullptr);

                    if (setting == nullptr)
                        return complete (-1, EFAULT);

                    const auto* s = reinterpret_cast<usbdevfs_setinterface*> (setting->data);
                    const auto result = device->setInterface (s->interface, s->altsetting);
                    return result < 0 ? complete (-1, -result) : complete (0, 0);
                }

                case USBDEVFS_RESET:
                {
                    // A reset may end a detach, and the device then reports an error such as
                    // -ENODEV. The node itself stays until the queued change is carried out, so
                    // this request can still be answered on it.
                    const auto result = device->reset();
                    return result < 0 ? complete (-1, -result) : complete (0, 0);
                }

                case USBDEVFS_SUBMITURB:
                {
                    const auto error = submit (client, arg);
                    return error != 0 ? complete (-1, error) : complete (0, 0);
                }

                case USBDEVFS_DISCARDURB:
                    // The argument itself is the address of the client's URB. It is only compared
                    // and not resolved; EINVAL means that no such URB is pending, for instance
                    // because it has completed.
                    return discard (client, *reinterpret_cast<gulong*> (arg->data)) ? complete (0, 0) : complete (-1, EINVAL);

                // Both forms are answered at once: with nothing completed the client gets EAGAIN
                // and has to ask again.
                case USBDEVFS_REAPURB:
                case USBDEVFS_REAPURBNDELAY:
                {
                    UMockdevIoctlData* urb = nullptr;

                    {
                        const std::lock_guard<std::mutex> l (lock);
                        auto& completed = stateOf (client).completed;

                        if (! completed.empty())
                        {
                            // Oldest first, so URBs come back in the order in which they ended.
                            // The queue's reference passes to this variable, and both ways out
                            // below have to drop it.
                            urb = completed.front();
                            completed.pop_front();
                        }
                    }

                    // ENODEV comes only when the queue is empty, so a client first collects the
                    // URBs that depart ended.
                    if (urb == nullptr)
                        return complete (-1, departed ? ENODEV : EAGAIN);

                    auto* slot = umockdev_ioctl_data_resolve (arg, 0, sizeof (void*), nullptr);

                    if (slot == nullptr)
                    {
                        g_object_unref (urb);
                        return complete (-1, EFAULT);
                    }

                    // Gives the client the address of its own URB, with the status and length set
                    // when it ended. The queue's reference is dropped only afterwards.
                    umockdev_ioctl_data_set_ptr (slot, 0, urb);
                    g_object_unref (urb);
                    return complete (0, 0);
                }

                default:
                    return complete (-1, ENOTTY);
            }
        }

        // 0, or the errno usbfs refuses the URB with.
        int submit (UMockdevIoctlClient* client, UMockdevIoctlData* arg)
        {
            auto* urbData = umockdev_ioctl_data_resolve (arg, 0, sizeof (usbdevfs_urb), nullptr);

            if (urbData == nullptr)
                return EFAULT;

            auto* urb = reinterpret_cast<usbdevfs_urb*> (urbData->data);

            // Only control transfers are emulated, and their buffer begins with the 8 bytes of the
            // setup packet.
            if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < 8)
                return EINVAL;

            // The second step follows the buffer pointer inside the URB, for as many bytes as the
            // URB states.
            auto* bufferData = umockdev_ioctl_data_resolve (urbData, offsetof (usbdevfs_urb, buffer),
                                                            static_cast<gsize> (urb->buffer_length), nullptr);

            if (bufferData == nullptr)
                return EFAULT;

            auto* buffer = bufferData->data;

            ControlTransfer setup;
            // The setup packet has its 16-bit fields low byte first: 80 06 00 01 00 00 12 00 is
            // request type 0x80, request 6, value 0x0100, index 0 and length 18.
            setup.requestType = buffer[0];
            setup.request = buffer[1];
            setup.value = static_cast<std::uint16_t> (buffer[2] | (buffer[3] << 8));
            setup.index = static_cast<std::uint16_t> (buffer[4] | (buffer[5] << 8));
            setup.length = static_cast<std::uint16_t> (buffer[6] | (buffer[7] << 8));

            // usbfs claims an interface for a request to it, which fails while a kernel driver or another
            // open file holds it.
            if ((setup.requestType & 0x1F) == 1)
                if (const auto error = claim (client, setup.index & 0xFF, false); error != 0)
                    return error;

            if ((setup.requestType & 0x80) == 0)
                setup.data.assign (buffer + 8, buffer + 8 + std::min<int> (setup.length, urb->buffer_length - 8));

            // Without the node's lock, as the device locks its own mutex and may need a while. The
            // reply goes behind the setup packet, where the client expects it.
            const auto result = device->answer (setup, buffer + 8);
            // A URB outlives this request until it is reaped, so the queue it enters below needs a
            // reference of its own.
            g_object_ref (urbData);
            const std::lock_guard<std::mutex> l (lock);

            // One the device leaves unanswered waits, unless the device went meanwhile (depart ended the others).
            if (result == EmulatedUsbDevice::noAnswer && ! departed)
            {
                stateOf (client).pending.push_back (urbData);
                return 0;
            }

            // One number becomes two fields: -EPIPE gives status -EPIPE and length 0, while 18
            // gives status 0 and length 18.
            urb->status = result == EmulatedUsbDevice::noAnswer ? -ESHUTDOWN : std::min (result, 0);
            urb->actual_length = std::max (result, 0);
            stateOf (client).completed.push_back (urbData);
            return 0;
        }

        // A URB the device never answered is handed back as cancelled.
        bool discard (UMockdevIoctlClient* client, gulong address)
        {
            const std::lock_guard<std::mutex> l (lock);
            auto& state = stateOf (client);
            // Looks only among this client's pending URBs. One that has completed is not found and
            // is reaped with its real result.
            const auto found = std::find_if (state.pending.begin(), state.pending.end(),
                                             [address] (UMockdevIoctlData* urb) { return urb->client_addr == address; });

            if (found == state.pending.end())
                return false;

            auto* urb = reinterpret_cast<usbdevfs_urb*> ((*found)->data);
            // The status usbfs gives a cancelled URB. It goes to the completed ones because the
            // client still has to reap it.
            urb->status = -ENOENT;
            urb->actual_length = 0;
            state.completed.push_back (*found);
            state.pending.erase (found);
            return true;
        }
    };


    //==============================================================================
    EmulatedUsbBus::EmulatedUsbBus()
        : testbed (umockdev_testbed_new())
    {
        // The root hub takes address 1 and has to be there first, as the paths of the other
        // devices lie below it. It gets no ioctl handler and does not count as attached.
        addHub ("usb1", 1);
    }

    EmulatedUsbBus::~EmulatedUsbBus()
    {
        {
            const std::lock_guard<std::mutex> l (laterLock);
            // The thread is stopped before anything is taken down, since it could otherwise still
            // replug a device. Changes that are queued and not yet begun are dropped.
            stopping = true;
        }

        laterChanged.notify_all();

        if (laterThread.joinable())
            laterThread.join();

        for (auto* nodes : { &attached, &departed })
            for (auto& [name, node] : *nodes)
                umockdev_testbed_detach_ioctl (testbed, node->devnode.c_str(), nullptr);

        attached.clear();
        departed.clear();
        g_object_unref (testbed);
    }

    bool EmulatedUsbBus::isAvailable()
    {
        // umockdev redirects file access through a preloaded library; without it, opening a node
        // would go to the real /dev.
        const auto* preload = std::getenv ("LD_PRELOAD");
        return preload != nullptr && std::strstr (preload, "libumockdev-preload") != nullptr;
    }

    EmulatedUsbBus& EmulatedUsbBus::getShared()
    {
        static EmulatedUsbBus bus;
        return bus;
    }

    std::string EmulatedUsbBus::sysPath (const std::string& sysName) const
    {
        if (sysName == "usb1")
            return rootHubPath;

        // What precedes the last dot is the hub the device hangs on: 1-2.3 lies under 1-2, and
        // 1-2, having no dot, under usb1. The path therefore ends in usb1/1-2/1-2.3.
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

    // Called with the bus's lock held. The node enters the map only once the testbed has accepted
    // it, so a failure throws and leaves the map as it was.
    void EmulatedUsbBus::attach (const std::string& sysName, std::uint8_t devnum,
                                 std::shared_ptr<EmulatedUsbDevice> device, std::uint8_t configuration)
    {
        const auto path = sysPath (sysName);
        GError* error = nullptr;

        auto node = std::make_unique<Attached>();
        // Asked anew at each attach, as a device may have changed its mode. A configuration of 0
        // is written as an empty value, that of an unconfigured device.
        const auto description = deviceDescription (path, devnum, configuration == 0 ? "" : std::to_string (configuration),
                                                    device->getDescriptors());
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
        // The handler gets the address of the node, which stays the same when its owner moves from
        // one map to the other.
        g_signal_connect (node->handler, "handle-ioctl", G_CALLBACK (&Attached::handleIoctl), node.get());
        g_signal_connect (node->handler, "client-vanished", G_CALLBACK (&Attached::clientVanished), node.get());

        if (! umockdev_testbed_attach_ioctl (testbed, devnode, node->handler, &error))
            throw std::runtime_error (error->message);

        // Adding the device announces it ("add"): its node answers from the first moment anyone opens it.
        if (! umockdev_testbed_add_from_string (testbed, description.c_str(), &error))
            throw std::runtime_error (error->message);

        attached[sysName] = std::move (node);
    }

    void EmulatedUsbBus::detach (const std::string& sysName)
    {
        const auto path = "/sys" + sysPath (sysName);
        // Sent while the device is still in the testbed; its entry is removed at the end.
        umockdev_testbed_uevent (testbed, path.c_str(), "remove");

        if (const auto it = attached.find (sysName); it != attached.end())
        {
            // Ends the pending URBs first. The node is then kept with its handler, since files may
            // still be open on it; it goes when its address is given out again or the bus ends.
            it->second->depart();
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

    // Takes the device off and attaches it again at a new address, as a real re-enumeration does,
    // and returns that address. Throws when nothing is attached at the port.
    std::uint8_t EmulatedUsbBus::replug (const std::string& sysName)
    {
        const std::lock_guard<std::recursive_mutex> l (lock);
        const auto it = attached.find (sysName);

        if (it == attached.end())
            throw std::runtime_error ("no device at " + sysName);

        // Kept before detaching, which removes the entry the iterator points to.
        auto device = it->second->device;
        detach (sysName);

        const auto devnum = takeFreeDevnum();
        attach (sysName, devnum, std::move (device), 1);
        return devnum;
    }

    std::uint8_t EmulatedUsbBus::takeFreeDevnum()
    {
        // Tests plug at addresses of their own: one that a device on the bus holds is never given again.
        for (int tries = 0; tries < 256; ++tries)
        {
            // Counts on from the last address, so a device that comes back usually gets another
            // one than before.
            const auto candidate = nextDevnum++;
            char devnode[64];
            std::snprintf (devnode, sizeof (devnode), "/dev/bus/usb/%03u/%03u", busNumber, candidate);

            // 0 is no address for a device in use and 1 is the root hub's. An address that only a
            // departed node has may be given out again; attach then drops that node.
            if (candidate > 1 && std::none_of (attached.begin(), attached.end(), [&] (const auto& a) { return a.second->devnode == devnode; }))
                return candidate;
        }

        throw std::runtime_error ("no free USB address");
    }

    std::string EmulatedUsbBus::getDeviceNode (const std::string& sysName)
    {
        const std::lock_guard<std::recursive_mutex> l (lock);
        const auto it = attached.find (sysName);
        // An empty string means that nothing is attached there, which callers use as a test.
        return it == attached.end() ? std::string() : it->second->devnode;
    }

    void EmulatedUsbBus::setNodeAccessible (const std::string& sysName, bool accessible)
    {
        const auto devnode = getDeviceNode (sysName);

        if (devnode.empty())
            throw std::runtime_error ("no device at " + sysName);

        // The file lies below the testbed's own root directory, so the mode of a real node is not
        // touched.
        const auto file = std::string (umockdev_testbed_get_root_dir (testbed)) + devnode;

        if (::chmod (file.c_str(), accessible ? 0666 : 0) != 0)
            throw std::runtime_error ("cannot change the mode of " + file + ": " + std::strerror (errno));
    }

    void EmulatedUsbBus::announce (const std::string& sysName, const std::string& action)
    {
        const std::lock_guard<std::recursive_mutex> l (lock);

        if (attached.count (sysName) == 0)
            throw std::runtime_error ("no device at " + sysName);

        // Sends the event alone; neither the node nor its claims change.
        umockdev_testbed_uevent (testbed, ("/sys" + sysPath (sysName)).c_str(), action.c_str());
    }

    // Queues a change and returns. Devices call it with their own lock held, so it takes laterLock
    // and not the bus's lock.
    void EmulatedUsbBus::reenumerateLater (const std::string& sysName, int delayMs, bool leave)
    {
        const std::lock_guard<std::mutex> l (laterLock);
        laterChanges.push_back ({ std::chrono::steady_clock::now() + std::chrono::milliseconds (delayMs), sysName, leave });

        // Started at the first change and checked under the lock, so there is one thread at most.
        if (! laterThread.joinable())
            laterThread = std::thread ([this] { runLaterChanges(); });

        // Wakes the thread to choose again, as the new change may be due before the one it waits
        // for.
        laterChanged.notify_all();
    }

    void EmulatedUsbBus::runLaterChanges()
    {
        std::unique_lock<std::mutex> l (laterLock);

        while (! stopping)
        {
            if (laterChanges.empty())
            {
                laterChanged.wait (l);
                // Back to the top after each wait, since it may have ended because of stopping, a
                // new change or nothing at all.
                continue;
            }

            // The earliest change goes first, whatever the order of queuing: one due in 20 ms
            // overtakes one queued before it for 100 ms. Of two due at the same time, the one
            // queued first wins.
            const auto next = std::min_element (laterChanges.begin(), laterChanges.end(),
                                                [] (const auto& a, const auto& b) { return a.due < b.due; });

            if (next->due > std::chrono::steady_clock::now())
            {
                laterChanged.wait_until (l, next->due);
                continue;
            }

            // A copy, because the entry is erased before the change is carried out.
            const auto change = *next;
            laterChanges.erase (next);
            // Given up before the bus's lock is taken. Replugging waits for the device's lock, and
            // its holder may be in reenumerateLater waiting for laterLock; keeping it here would
            // deadlock.
            l.unlock();

            {
                const std::lock_guard<std::recursive_mutex> busLock (lock);

                // The device may have been unplugged since. Replug would then throw, and an
                // exception leaving the thread would end the program.
                if (attached.count (change.sysName) != 0)
                {
                    if (change.leave)
                        detach (change.sysName);
                    else
                        replug (change.sysName);
                }
            }

            // Held again before the loop looks at the flag and the queue.
            l.lock();
        }
    }
}
