#pragma once

#include "tests/support/usb/EmulatedUsbDevice.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tavra::test
{
    /** The USB DFU function of an emulated device: its interface in the application (run-time mode) or
        in DFU mode, and what it answers. It leaves its application after the device's detach request (by
        itself or at the following port reset) and goes back after the return-to-application request; each
        switch is a re-enumeration, which its device has carried out on the bus (takePendingReenumeration).
        Downloads follow DFU 1.1: each block answers dfuDNBUSY once, then dfuDNLOAD-IDLE; a completion
        packet manifests the image and the function idles again. Every data block is recorded with the
        image selected for it.

        Not thread-safe: its device serialises every call.
    */
    class EmulatedDfuFunction
    {
    public:
        struct Settings
        {
            std::uint16_t transferSize = 256;
            std::uint8_t attributes = 0x05; // can download, manifestation tolerant
            std::uint32_t pollTimeoutMs = 5;
            bool inDfuMode = false;
            bool stallsStatusInApplication = false;
            bool returnsAfterDetach = true; // else it leaves the bus for good when it detaches
        };

        struct Block
        {
            int image = -1;
            std::uint16_t blockNumber = 0;
            std::vector<std::uint8_t> data;
        };

        explicit EmulatedDfuFunction (Settings);

        // Faults, each at a data block (by its block number).
        void stallBlock (std::uint16_t blockNumber);
        void failAfterBlock (std::uint16_t blockNumber, std::uint8_t status); // then reports dfuERROR
        void stayBusyAfterBlock (std::uint16_t blockNumber);                  // never leaves dfuDNBUSY
        void unplugAtBlock (std::uint16_t blockNumber);                       // gone from then on

        bool isInDfuMode() const noexcept      { return dfuMode; }
        bool isGone() const noexcept           { return gone; }
        const std::vector<Block>& getBlocks() const noexcept { return blocks; }
        const std::vector<ControlTransfer>& getClassRequests() const noexcept { return requests; }

        /** True once after a switch of modes: the device then re-enumerates on the bus. */
        bool takePendingReenumeration();

        /** True once after the function has left for good: the device then leaves the bus. */
        bool takePendingRemoval();

        /** The DFU functional descriptor (DFU 1.1, 9 bytes). */
        std::vector<std::uint8_t> getFunctionalDescriptor() const;

        /** The interface descriptors of the mode it is in: one setting in the application, `dfuModeSettings`
            in DFU mode (as boot loaders have one per memory), each named by the string index that follows
            `firstStringIndex`; the functional descriptor after the first when asked for. */
        std::vector<std::uint8_t> getInterfaceDescriptors (std::uint8_t interfaceNumber, std::uint8_t firstStringIndex,
                                                           bool withFunctionalDescriptor, int dfuModeSettings) const;

        /** A class request to the DFU interface: the reply's length, or a negative errno. */
        int answer (const ControlTransfer& setup, std::uint8_t* reply);

        /** A port reset: 0, or -ENODEV when it ends a detach or a manifestation (the device comes back as another). */
        int reset();

    private:
        int answerStatus (std::uint8_t* reply);
        int answerDfuRequest (const ControlTransfer& setup);
        void switchMode (bool toDfu);

        const Settings settings;
        bool dfuMode, pendingReenumeration = false, pendingRemoval = false, gone = false;
        std::uint8_t state, status = 0;
        int selectedImage = -1;
        std::optional<std::uint16_t> stalledBlock, failingBlock, busyBlock, unplugBlock;
        std::uint8_t failingStatus = 0;
        bool stayBusy = false, busyAnswered = false;
        std::vector<Block> blocks;
        std::vector<ControlTransfer> requests;
    };
}
