#pragma once

#include "TavraBuildSettings.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;

namespace tavra::test
{
    /** One control transfer as the emulated device saw it. */
    struct ControlTransfer
    {
        std::uint8_t requestType = 0, request = 0;
        std::uint16_t value = 0, index = 0, length = 0;
        std::vector<std::uint8_t> data; // host-to-device payload

        bool operator== (const ControlTransfer&) const = default;
    };

    /** A vendor-request device behind usbfs: answers the standard string requests and the vendor requests
        from tables, and records what it was asked. Used from the emulation's worker thread and the test. */
    class EmulatedVendorDevice
    {
    public:
        using Address = std::array<std::uint8_t, 3>; // type, instance, parameter id

        void setParameter (Address, std::vector<std::uint8_t> bytes);
        std::vector<std::uint8_t> getParameter (Address) const;
        void queueChangeRecords (const std::vector<std::uint8_t>& bytes);
        void setMeterLevels (std::uint16_t meterId, std::vector<std::uint16_t> levels);
        void stallRequest (std::uint8_t vendorRequest); // the device answers it with a stall

        std::vector<ControlTransfer> vendorTransfers() const;
        std::vector<unsigned int> claimedInterfaces() const;
        std::vector<unsigned int> configurationsSet() const;

        // Called by the emulation: fills an IN reply, returns the byte count or a negative errno.
        int answer (const ControlTransfer& setup, std::uint8_t* reply);
        void noteClaim (unsigned int interfaceNumber);
        void noteConfiguration (unsigned int value);

        std::string productName = "Maronel TAVRA Mini";
        std::string serialNumber = "TM0001234";

    private:
        mutable std::mutex lock;
        std::map<Address, std::vector<std::uint8_t>> parameters;
        std::vector<std::uint8_t> changeQueue;
        std::map<std::uint16_t, std::vector<std::uint16_t>> meters;
        std::set<std::uint8_t> stalled;
        std::vector<ControlTransfer> transfers;
        std::vector<unsigned int> claims, configurations;
    };

    /** A USB bus emulated by umockdev: sysfs, udev events and usbfs for libusb. Needs the program to run
        under umockdev's preload library (umockdev-wrapper). */
    class EmulatedUsbBus
    {
    public:
        EmulatedUsbBus();
        ~EmulatedUsbBus();

        /** True when umockdev's preload library is active in this process. */
        static bool isAvailable();

        struct Plug
        {
            std::string sysName;            // "1-2" on a root port, "1-1.3" behind the hub on port 1
            std::uint8_t devnum = 0;        // the address the bus gave it
            std::uint16_t vendorId = tavra::build::makerVendorId, productId = 0x0013;
            std::uint8_t configuration = 1; // 0: unconfigured
        };

        /** Plugs in a vendor-request device and announces it. */
        std::shared_ptr<EmulatedVendorDevice> plug (const Plug&);

        /** Adds a hub (sysName as for devices; "usb1" is the root hub, there from the start). */
        void addHub (const std::string& sysName, std::uint8_t devnum);

        /** Announces the removal of a device and takes it off the bus. */
        void unplug (const std::string& sysName);

    private:
        struct Attached;

        std::string sysPath (const std::string& sysName) const;

        UMockdevTestbed* testbed = nullptr;
        std::map<std::string, std::unique_ptr<Attached>> attached;
    };
}
