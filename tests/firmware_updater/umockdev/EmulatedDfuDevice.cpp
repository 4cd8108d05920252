/*
 * Plays a USB device with a DFU interface for an emulated bus: it hands out descriptors as hex
 * text and answers control transfers from a small state machine. Downloads, status polls, resets
 * and the vendor requests move that machine on, and the blocks and class requests it receives are
 * kept for tests to read. A change between application and DFU mode takes effect here at once, but
 * only leaves a pending flag that another object must take and turn into a replug or unplug on the
 * bus. One mutex guards the shared state, so injected faults and queries may come from another
 * thread than the transfers.
 */
#include "tests/firmware_updater/umockdev/EmulatedDfuDevice.h"

#include "tests/support/usb/EmulatedVendorDevice.h"

#include "shared/bytes/LittleEndian.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace tavra::test
{
    namespace
    {
        // These values go out as the state byte of a status reply, so the host's DFU code depends
        // on the numbers, not just on their order.
        enum State : std::uint8_t
        {
            appIDLE = 0, appDETACH = 1, dfuIDLE = 2, dfuDNLOAD_SYNC = 3, dfuDNBUSY = 4, dfuDNLOAD_IDLE = 5,
            dfuMANIFEST_SYNC = 6, dfuMANIFEST = 7, dfuMANIFEST_WAIT_RESET = 8, dfuERROR = 10
        };

        constexpr std::uint8_t errStalledPacket = 15;

        // Writes two uppercase digits per byte without separators, so { 0x12, 0x01 } becomes
        // "1201"; the three chars hold two digits and the terminating null.
        std::string hex (const std::vector<std::uint8_t>& bytes)
        {
            std::string text;
            char digits[3];

            for (auto b : bytes)
            {
                std::snprintf (digits, sizeof (digits), "%02X", b);
                text += digits;
            }

            return text;
        }

        // The vector grows first and the value then goes into its last two bytes, low byte first
        // as USB descriptors need: 1000 (0x03E8) is appended as E8 03.
        void append16 (std::vector<std::uint8_t>& out, std::uint16_t value)
        {
            out.resize (out.size() + 2);
            tavra::littleEndian::put (out.data() + out.size() - 2, value);
        }
    }

    // The later initializers read the member, because s has been moved from by then; settings must
    // therefore stay declared before dfuMode and state.
    EmulatedDfuDevice::EmulatedDfuDevice (Settings s)
        : settings (std::move (s)), dfuMode (settings.inDfuMode), state (settings.inDfuMode ? dfuIDLE : appIDLE)
    {
    }

    // The faults are matched against the block number of a download request, which the host
    // chooses; a host that numbers on across images can thus be hit in its second image too.
    void EmulatedDfuDevice::stallBlock (std::uint16_t n)          { const std::lock_guard<std::mutex> l (lock); stalledBlock = n; }
    void EmulatedDfuDevice::stayBusyAfterBlock (std::uint16_t n)  { const std::lock_guard<std::mutex> l (lock); busyBlock = n; }
    void EmulatedDfuDevice::unplugAtBlock (std::uint16_t n)       { const std::lock_guard<std::mutex> l (lock); unplugBlock = n; }

    // The block is still accepted and recorded; the failure shows in the next status reply. A code
    // of 0 gives the dfuERROR state together with a status that reports no error.
    void EmulatedDfuDevice::failAfterBlock (std::uint16_t n, std::uint8_t code)
    {
        const std::lock_guard<std::mutex> l (lock);
        failingBlock = n;
        failingStatus = code;
    }

    bool EmulatedDfuDevice::isInDfuMode() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return dfuMode;
    }

    std::vector<EmulatedDfuDevice::Block> EmulatedDfuDevice::getBlocks() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return blocks;
    }

    std::vector<ControlTransfer> EmulatedDfuDevice::getClassRequests() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return requests;
    }

    bool EmulatedDfuDevice::takePendingReenumeration()
    {
        const std::lock_guard<std::mutex> l (lock);
        // Reading and clearing happen under one lock, so a mode switch leads to one replug,
        // however often the flag is asked for.
        return std::exchange (pendingReenumeration, false);
    }

    bool EmulatedDfuDevice::takePendingRemoval()
    {
        const std::lock_guard<std::mutex> l (lock);
        return std::exchange (pendingRemoval, false);
    }

    // Both callers, reset() and the request path from answer(), already hold the lock; taking it
    // here again would deadlock.
    void EmulatedDfuDevice::switchMode (bool toDfu)
    {
        if (toDfu && ! settings.returnsAfterDetach)
        {
            // From here on transfers fail with -ENODEV, even before the pending removal has been
            // taken and the bus has dropped the device.
            gone = pendingRemoval = true;
            return;
        }

        dfuMode = toDfu;
        state = toDfu ? dfuIDLE : appIDLE;
        status = 0;
        // Blocks written before an image is selected are recorded under -1, and a selection does
        // not survive a change of mode.
        selectedImage = -1;
        pendingReenumeration = true;
    }

    std::string EmulatedDfuDevice::getDescriptors() const
    {
        const std::lock_guard<std::mutex> l (lock);

        // Eight bytes here, three 16-bit fields and four closing bytes make the 18 (0x12) that the
        // first byte announces. The closing bytes hold string indexes 1, 2 and 3, which answer()
        // serves, and the number of configurations.
        std::vector<std::uint8_t> device { 0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, settings.maxPacketSize0 };
        append16 (device, settings.vendorId);
        append16 (device, dfuMode ? settings.dfuProductId : settings.productId);
        append16 (device, settings.bcdDevice);
        device.insert (device.end(), { 0x01, 0x02, 0x03, 0x01 });

        std::vector<std::uint8_t> functional { 0x09, 0x21, settings.attributes };
        append16 (functional, 1000);
        append16 (functional, settings.transferSize);
        append16 (functional, 0x0110);

        // In DFU mode two alternate settings (two memories), as boot loaders have.
        const std::uint8_t protocol = dfuMode ? 2 : 1;
        std::vector<std::uint8_t> interfaces;

        for (std::uint8_t alternate = 0; alternate < (dfuMode ? 2 : 1); ++alternate)
        {
            // The last byte is the string index of the alternate setting: 4 gives "Firmware" and 5
            // "Boot loader" in answer().
            interfaces.insert (interfaces.end(), { 0x09, 0x04, 0x00, alternate, 0x00, 0xFE, 0x01, protocol,
                                                   static_cast<std::uint8_t> (4 + alternate) });

            if (alternate == 0 && settings.functionalDescriptorInConfiguration)
                interfaces.insert (interfaces.end(), functional.begin(), functional.end());
        }

        std::vector<std::uint8_t> configuration { 0x09, 0x02 };
        // The total length covers this 9-byte header as well: 27 in the application with a
        // functional descriptor (9 + 9 + 9), 36 in DFU mode with its second alternate setting.
        append16 (configuration, static_cast<std::uint16_t> (9 + interfaces.size()));
        configuration.insert (configuration.end(), { 0x01, 0x01, 0x00, 0x80, 0xFA });
        configuration.insert (configuration.end(), interfaces.begin(), interfaces.end());

        return hex (device) + hex (configuration);
    }

    int EmulatedDfuDevice::setInterface (unsigned int, unsigned int)
    {
        const std::lock_guard<std::mutex> l (lock);
        return gone ? -ENODEV : 0;
    }

    int EmulatedDfuDevice::reset()
    {
        const std::lock_guard<std::mutex> l (lock);

        if (gone)
            return -ENODEV;

        // A reset ends the detach, or a manifestation that waits for it: the device comes back as another.
        if ((! dfuMode && state == appDETACH) || (dfuMode && state == dfuMANIFEST_WAIT_RESET))
        {
            // The mode flips either way: a detached application becomes the boot loader, and a
            // boot loader done with manifestation becomes the application.
            switchMode (! dfuMode);
            return -ENODEV;
        }

        return 0;
    }

    // Returns the number of bytes transferred or a negative errno, where -EPIPE stands for a
    // stall. Descriptor reads are served first and not recorded; class requests follow.
    int EmulatedDfuDevice::answer (const ControlTransfer& setup, std::uint8_t* reply)
    {
        const std::lock_guard<std::mutex> l (lock);

        if (gone)
            return -ENODEV;

        std::vector<std::uint8_t> out;

        if (setup.requestType == 0x80 && setup.request == 6)
        {
            const auto type = setup.value >> 8, index = setup.value & 0xFF;

            // Served only when the configuration lacks this descriptor, so a host must really ask
            // for it; otherwise the request stalls.
            if (type == 0x21 && ! settings.functionalDescriptorInConfiguration)
            {
                out = { 0x09, 0x21, settings.attributes };
                append16 (out, 1000);
                append16 (out, settings.transferSize);
                append16 (out, 0x0110);
            }
            else if (type == 3 && index == 0)
                out = { 4, 3, 0x09, 0x04 };
            else if (type == 3 && index >= 1 && index <= 5)
            {
                const std::string texts[] = { settings.manufacturer, settings.product, settings.serialNumber,
                                              "Firmware", "Boot loader" };
                appendStringDescriptor (out, texts[index - 1]);
            }
            else
                return -EPIPE;

            // The host may ask for fewer bytes than there are, and its buffer is only sure to hold
            // setup.length.
            const auto n = std::min<size_t> (out.size(), setup.length);
            std::memcpy (reply, out.data(), n);
            return static_cast<int> (n);
        }

        // Bits 5 and 6 of the request type tell its kind, and 0x20 means class: 0x21 and 0xA1
        // pass, a vendor request such as 0x40 stalls.
        if ((setup.requestType & 0x60) != 0x20)
            return -EPIPE;

        // Recorded before it is judged, so refused requests appear in the list as well. The
        // payload is dropped here, since accepted blocks keep their own copy.
        auto recorded = setup;
        recorded.data.clear();
        requests.push_back (recorded);

        if (setup.requestType == 0xA1 && setup.request == 3)
            return answerStatus (reply);

        if (setup.requestType != 0x21)
            return -EPIPE;

        return answerDfuRequest (setup);
    }

    // A poll is what moves the device on: the reply may change the state, so a host that skips
    // polling gets stuck after its first block.
    int EmulatedDfuDevice::answerStatus (std::uint8_t* reply)
    {
        if (! dfuMode && settings.stallsStatusInApplication)
            return -EPIPE;

        auto reported = state;

        if (state == dfuDNLOAD_SYNC)
        {
            // The first poll after a block reports busy while the state stays dfuDNLOAD_SYNC, and
            // the second moves to dfuDNLOAD_IDLE. With stayBusy the second step never comes.
            if (stayBusy || ! busyAnswered)
            {
                busyAnswered = true;
                reported = dfuDNBUSY;
            }
            else
            {
                state = reported = dfuDNLOAD_IDLE;
            }
        }
        else if (state == dfuMANIFEST_SYNC)
        {
            state = reported = dfuMANIFEST;
        }
        else if (state == dfuMANIFEST)
        {
            // Bit 0x04 says that the device can go on talking after manifestation; without it only
            // a reset leads out.
            const auto tolerant = (settings.attributes & 0x04) != 0;
            state = reported = tolerant ? dfuIDLE : dfuMANIFEST_WAIT_RESET;
        }

        const auto poll = settings.pollTimeoutMs;
        // The poll timeout takes three bytes, low byte first: 1000 ms is sent as E8 03 00. The
        // state follows it, then a string index of 0.
        const std::uint8_t bytes[6] = { status, static_cast<std::uint8_t> (poll & 0xFF), static_cast<std::uint8_t> (poll >> 8),
                                        static_cast<std::uint8_t> (poll >> 16), reported, 0 };
        std::memcpy (reply, bytes, sizeof (bytes));
        return 6;
    }

    int EmulatedDfuDevice::answerDfuRequest (const ControlTransfer& setup)
    {
        // A refused request in DFU mode also latches dfuERROR, which the host sees in its next
        // poll and can leave by CLRSTATUS.
        const auto stall = [this] {
            state = dfuERROR;
            status = errStalledPacket;
            return -EPIPE;
        };

        if (! dfuMode)
        {
            if (setup.request != 0xF2)
                return -EPIPE;

            // Without bit 0x08 the device waits in this state for reset(); with it switchMode()
            // replaces the state at once.
            state = appDETACH;

            if ((settings.attributes & 0x08) != 0) // it detaches by itself
                switchMode (true);

            return 0;
        }

        switch (setup.request)
        {
            case 1: // DNLOAD
                // An empty download ends an image. It is valid only after at least one block whose
                // polling has reached dfuDNLOAD_IDLE.
                if (setup.length == 0)
                {
                    if (state != dfuDNLOAD_IDLE)
                        return stall();

                    state = dfuMANIFEST_SYNC;
                    return 0;
                }

                // A second block without polling in between finds dfuDNLOAD_SYNC and stalls.
                if (state != dfuIDLE && state != dfuDNLOAD_IDLE)
                    return stall();

                // Unplugging and stalling come before the block is recorded, so a fault at block 1
                // leaves only block 0 in the list; failingBlock comes after it and leaves both.
                if (unplugBlock == setup.value)
                {
                    gone = true;
                    return -ENODEV;
                }

                if (stalledBlock == setup.value)
                    return stall();

                blocks.push_back ({ selectedImage, setup.value, setup.data });
                state = dfuDNLOAD_SYNC;
                busyAnswered = false;
                stayBusy = busyBlock == setup.value;

                if (failingBlock == setup.value)
                {
                    state = dfuERROR;
                    status = failingStatus;
                }

                return setup.length;

            case 4: // CLRSTATUS
                if (state == dfuERROR)
                {
                    state = dfuIDLE;
                    status = 0;
                }

                return 0;

            case 6: // ABORT
                state = dfuIDLE;
                return 0;

            case 0xF3:
                switchMode (false);
                return 0;

            case 0xF4:
                // An image can be selected only between downloads: at the start, or once
                // manifestation has brought the device back to dfuIDLE.
                if (state != dfuIDLE || setup.index != 0)
                    return stall();

                selectedImage = setup.value;
                return 0;

            default:
                return stall();
        }
    }
}
