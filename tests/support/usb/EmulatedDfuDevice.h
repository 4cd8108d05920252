#pragma once

#include "tests/support/usb/EmulatedDfuFunction.h"
#include "tests/support/usb/EmulatedUsbDevice.h"

#include "TavraBuildSettings.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavra::test
{
    /** A device whose only interface is a USB DFU function (EmulatedDfuFunction), in its application
        (run-time mode) or in DFU mode; each switch of modes is a re-enumeration, which the test carries out
        on the bus (takePendingReenumeration).
    */
    class EmulatedDfuDevice : public EmulatedUsbDevice
    {
    public:
        struct Settings
        {
            std::uint16_t vendorId = tavra::build::makerVendorId;
            std::uint16_t productId = 0x0013, dfuProductId = 0x1013; // another id in DFU mode, as a boot loader may have
            std::uint16_t bcdDevice = 0x0102;
            std::uint8_t maxPacketSize0 = 64;
            std::uint16_t transferSize = 256;
            std::uint8_t attributes = 0x05; // can download, manifestation tolerant
            std::uint32_t pollTimeoutMs = 5;
            bool inDfuMode = false;
            bool functionalDescriptorInConfiguration = true; // else only on GET_DESCRIPTOR
            bool stallsStatusInApplication = false;
            bool returnsAfterDetach = true; // else it leaves the bus for good when it detaches
            std::string manufacturer = "Maronel", product = "TAVRA Mini", serialNumber = "TM0001234"; // in both modes
        };

        using Block = EmulatedDfuFunction::Block;

        explicit EmulatedDfuDevice (Settings);

        // Faults, each at a data block (by its block number).
        void stallBlock (std::uint16_t blockNumber);
        void failAfterBlock (std::uint16_t blockNumber, std::uint8_t status); // then reports dfuERROR
        void stayBusyAfterBlock (std::uint16_t blockNumber);                  // never leaves dfuDNBUSY
        void unplugAtBlock (std::uint16_t blockNumber);                       // gone from then on

        bool isInDfuMode() const;
        std::vector<Block> getBlocks() const;
        std::vector<ControlTransfer> getClassRequests() const; // DFU requests in order, payloads left out

        /** True once after the device has switched modes: the test then re-enumerates it on the bus. */
        bool takePendingReenumeration();

        /** True once after the device has left for good: the test then takes it off the bus. */
        bool takePendingRemoval();

        std::string getDescriptors() const override;
        int answer (const ControlTransfer& setup, std::uint8_t* reply) override;
        int setInterface (unsigned int interfaceNumber, unsigned int alternateSetting) override;
        int reset() override;

    private:
        const Settings settings;
        mutable std::mutex lock;
        EmulatedDfuFunction function;
    };
}
