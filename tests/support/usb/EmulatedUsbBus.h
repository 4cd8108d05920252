#pragma once

#include "tests/support/usb/EmulatedUsbDevice.h"
#include "tests/support/usb/EmulatedVendorDevice.h"

#include "TavraBuildSettings.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace tavra::test
{
    /** A USB bus emulated by umockdev: sysfs, udev events and usbfs for libusb. Needs the program to run
        under umockdev's preload library (umockdev-wrapper).

        A device that leaves the bus keeps answering handles that were open on it, with ENODEV, as usbfs
        does for a device that is gone.
    */
    class EmulatedUsbBus
    {
    public:
        EmulatedUsbBus();
        ~EmulatedUsbBus();

        /** True when umockdev's preload library is active in this process. */
        static bool isAvailable();

        /** One bus for the rest of the program, made at the first call: libusb listens to the bus it met
            first for as long as its context lives, so code whose context lives as long as the program (a
            driver library) needs every test of the program on the same bus. Each test takes off what it
            put on it. */
        static EmulatedUsbBus& getShared();

        struct Plug
        {
            std::string sysName;            // "1-2" on a root port, "1-1.3" behind the hub on port 1
            std::uint8_t devnum = 0;        // the address the bus gave it
            std::uint16_t vendorId = tavra::build::makerVendorId, productId = 0x0013;
            std::uint8_t configuration = 1; // 0: unconfigured
        };

        /** Plugs in a vendor-request device and announces it. */
        std::shared_ptr<EmulatedVendorDevice> plug (const Plug&);

        /** Plugs in any emulated device at a port and announces it. */
        void plug (const std::string& sysName, std::uint8_t devnum, std::shared_ptr<EmulatedUsbDevice> device,
                   std::uint8_t configuration = 1);

        /** Adds a hub (sysName as for devices; "usb1" is the root hub, there from the start). */
        void addHub (const std::string& sysName, std::uint8_t devnum);

        /** Announces the removal of a device and takes it off the bus. */
        void unplug (const std::string& sysName);

        /** Takes the device at a port off the bus and plugs it in again at a new address with the
            descriptors it reports now, as a device does that re-enumerates. Returns the new address.
            Safe from any thread. */
        std::uint8_t replug (const std::string& sysName);

        /** The device node of the device at a port ("/dev/bus/usb/001/010"); empty when none is there. */
        std::string getDeviceNode (const std::string& sysName);

        /** Makes the node of the device at a port readable and writable for everyone (as the udev rule does),
            or for no one: an open then fails with EACCES for a process without CAP_DAC_OVERRIDE. */
        void setNodeAccessible (const std::string& sysName, bool accessible);

        /** Sends a uevent for the device at a port as udev does at `udevadm trigger` ("add", "change"):
            the device stays as it is. */
        void announce (const std::string& sysName, const std::string& action);

        /** Re-enumerates the device at a port (or takes it off the bus, with `leave`) after a delay, on a
            thread of the bus's own: for a device that switches modes by itself while it answers a request.
            Safe from any thread. */
        void reenumerateLater (const std::string& sysName, int delayMs, bool leave = false);

    private:
        struct Attached;

        std::string sysPath (const std::string& sysName) const;
        void attach (const std::string& sysName, std::uint8_t devnum, std::shared_ptr<EmulatedUsbDevice>,
                     std::uint8_t configuration);
        void detach (const std::string& sysName);
        std::uint8_t takeFreeDevnum();

        UMockdevTestbed* testbed = nullptr;
        std::recursive_mutex lock;
        std::map<std::string, std::unique_ptr<Attached>> attached;
        std::map<std::string, std::unique_ptr<Attached>> departed; // by device node
        std::uint8_t nextDevnum = 64;

        struct LaterChange
        {
            std::chrono::steady_clock::time_point due;
            std::string sysName;
            bool leave = false;
        };

        void runLaterChanges();

        std::mutex laterLock;
        std::condition_variable laterChanged;
        std::vector<LaterChange> laterChanges;
        bool stopping = false;
        std::thread laterThread;
    };
}
