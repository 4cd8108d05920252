/*
 * Plays the device side of a USB DFU download as a state machine. Requests enter through answer(),
 * which records them and then either reports the status or carries out a DFU request. A download
 * is a round of block, status polls until dfuDNLOAD_IDLE, next block, then an empty block and
 * further polls for the manifestation. Status polls are what moves the state on after a block, so
 * a host that skips them has its next block stalled. Mode switches only change the state here and
 * raise a flag for the owner to collect. There is no locking, so the caller must serialise the
 * calls.
 */
#include "tests/support/usb/EmulatedDfuFunction.h"

#include "shared/bytes/LittleEndian.h"

#include <cstring>
#include <utility>

namespace tavra::test
{
    namespace
    {
        // The numbers are those of the DFU standard, because answerStatus() sends them to the host
        // as they stand.
        enum State : std::uint8_t
        {
            appIDLE = 0, appDETACH = 1, dfuIDLE = 2, dfuDNLOAD_SYNC = 3, dfuDNBUSY = 4, dfuDNLOAD_IDLE = 5,
            dfuMANIFEST_SYNC = 6, dfuMANIFEST = 7, dfuMANIFEST_WAIT_RESET = 8, dfuERROR = 10
        };

        constexpr std::uint8_t errStalledPacket = 15;

        void append16 (std::vector<std::uint8_t>& out, std::uint16_t value)
        {
            out.resize (out.size() + 2);
            tavra::littleEndian::put (out.data() + out.size() - 2, value);
        }
    }

    EmulatedDfuFunction::EmulatedDfuFunction (Settings s)
        : settings (s), dfuMode (settings.inDfuMode), state (settings.inDfuMode ? dfuIDLE : appIDLE)
    {
    }

    // Each fault keeps a single block number, so a second call replaces the first.
    void EmulatedDfuFunction::stallBlock (std::uint16_t n)          { stalledBlock = n; }
    void EmulatedDfuFunction::stayBusyAfterBlock (std::uint16_t n)  { busyBlock = n; }
    void EmulatedDfuFunction::unplugAtBlock (std::uint16_t n)       { unplugBlock = n; }

    void EmulatedDfuFunction::failAfterBlock (std::uint16_t n, std::uint8_t code)
    {
        failingBlock = n;
        failingStatus = code;
    }

    bool EmulatedDfuFunction::takePendingReenumeration()   { return std::exchange (pendingReenumeration, false); }
    bool EmulatedDfuFunction::takePendingRemoval()         { return std::exchange (pendingRemoval, false); }

    void EmulatedDfuFunction::switchMode (bool toDfu)
    {
        // Only the way into DFU mode can lose the device; a switch back to the application always
        // raises the re-enumeration flag.
        if (toDfu && ! settings.returnsAfterDetach)
        {
            gone = pendingRemoval = true;
            return;
        }

        dfuMode = toDfu;
        state = toDfu ? dfuIDLE : appIDLE;
        status = 0;
        // No image is chosen after a switch, and blocks recorded before the next selection carry
        // -1. The blocks and requests recorded so far are kept.
        selectedImage = -1;
        pendingReenumeration = true;
    }

    std::vector<std::uint8_t> EmulatedDfuFunction::getFunctionalDescriptor() const
    {
        // Nine bytes as the first one says: these three, then the detach timeout in milliseconds,
        // the transfer size and the DFU version, 1.10.
        std::vector<std::uint8_t> functional { 0x09, 0x21, settings.attributes };
        append16 (functional, 1000);
        append16 (functional, settings.transferSize);
        append16 (functional, 0x0110);
        return functional;
    }

    std::vector<std::uint8_t> EmulatedDfuFunction::getInterfaceDescriptors (std::uint8_t interfaceNumber, std::uint8_t firstStringIndex,
                                                                          bool withFunctionalDescriptor, int dfuModeSettings) const
    {
        const std::uint8_t protocol = dfuMode ? 2 : 1;
        const auto functional = getFunctionalDescriptor();
        std::vector<std::uint8_t> interfaces;

        // The application always has one alternate setting; dfuModeSettings counts only in DFU
        // mode. The functional descriptor follows alternate 0 alone, so it appears once.
        for (std::uint8_t alternate = 0; alternate < (dfuMode ? dfuModeSettings : 1); ++alternate)
        {
            interfaces.insert (interfaces.end(), { 0x09, 0x04, interfaceNumber, alternate, 0x00, 0xFE, 0x01, protocol,
                                                   static_cast<std::uint8_t> (firstStringIndex + alternate) });

            if (alternate == 0 && withFunctionalDescriptor)
                interfaces.insert (interfaces.end(), functional.begin(), functional.end());
        }

        return interfaces;
    }

    int EmulatedDfuFunction::reset()
    {
        if (gone)
            return -ENODEV;

        // A reset ends the detach, or a manifestation that waits for it: the device comes back as another.
        if ((! dfuMode && state == appDETACH) || (dfuMode && state == dfuMANIFEST_WAIT_RESET))
        {
            switchMode (! dfuMode);
            return -ENODEV;
        }

        // In other states a reset changes nothing, so a download under way keeps its state.
        return 0;
    }

    int EmulatedDfuFunction::answer (const ControlTransfer& setup, std::uint8_t* reply)
    {
        if (gone)
            return -ENODEV;

        // Recorded before it is judged, so that refused requests are listed too; those sent after
        // the device has gone are not.
        auto recorded = setup;
        recorded.data.clear();
        requests.push_back (recorded);

        if (setup.requestType == 0xA1 && setup.request == 3)
            return answerStatus (reply);

        if (setup.requestType != 0x21)
            return -EPIPE;

        return answerDfuRequest (setup);
    }

    int EmulatedDfuFunction::answerStatus (std::uint8_t* reply)
    {
        if (! dfuMode && settings.stallsStatusInApplication)
            return -EPIPE;

        // What is reported can differ from the state kept: while busy, the host reads dfuDNBUSY
        // but the state stays dfuDNLOAD_SYNC, so that the next poll comes back to this branch.
        auto reported = state;

        if (state == dfuDNLOAD_SYNC)
        {
            // The first poll after a block is answered busy and the second idle, which makes a
            // host wait at least once. With stayBusy set, the second case is not reached.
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
            // Manifestation takes two polls: dfuMANIFEST, then the outcome. Attributes of 0x05
            // have bit 0x04 set and end in dfuIDLE; without it the device waits for reset().
            const auto tolerant = (settings.attributes & 0x04) != 0;
            state = reported = tolerant ? dfuIDLE : dfuMANIFEST_WAIT_RESET;
        }

        const auto poll = settings.pollTimeoutMs;
        // The poll time goes out as 24 bits, low byte first: 300 ms becomes 2C 01 00. The reply
        // buffer must hold six bytes.
        const std::uint8_t bytes[6] = { status, static_cast<std::uint8_t> (poll & 0xFF), static_cast<std::uint8_t> (poll >> 8),
                                        static_cast<std::uint8_t> (poll >> 16), reported, 0 };
        std::memcpy (reply, bytes, sizeof (bytes));
        return 6;
    }

    int EmulatedDfuFunction::answerDfuRequest (const ControlTransfer& setup)
    {
        // In DFU mode a refused request also leaves the error state behind, which blocks further
        // data until CLRSTATUS or ABORT.
        const auto stall = [this] {
            state = dfuERROR;
            status = errStalledPacket;
            return -EPIPE;
        };

        if (! dfuMode)
        {
            // The application takes this one request; others stall without touching its state.
            if (setup.request != 0xF2)
                return -EPIPE;

            state = appDETACH;

            // Without this bit the device stays in appDETACH until reset() switches it.
            if ((settings.attributes & 0x08) != 0) // it detaches by itself
                switchMode (true);

            return 0;
        }

        switch (setup.request)
        {
            case 1: // DNLOAD
                if (setup.length == 0)
                {
                    // An empty block ends the download, and counts only once the last data block
                    // has been polled to idle.
                    if (state != dfuDNLOAD_IDLE)
                        return stall();

                    state = dfuMANIFEST_SYNC;
                    return 0;
                }

                if (state != dfuIDLE && state != dfuDNLOAD_IDLE)
                    return stall();

                // Unplugging and stalling come before the block is stored, so getBlocks() does not
                // show such a block; a block that fails below is shown.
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

                // The transfer itself still succeeds and returns its length; the host learns of
                // the failure from its next status poll.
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
                // The image can change only between downloads, so all blocks of one download carry
                // the same selection.
                if (state != dfuIDLE || setup.index != 0)
                    return stall();

                selectedImage = setup.value;
                return 0;

            default:
                return stall();
        }
    }
}
