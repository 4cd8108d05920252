/*
 * Takes a unit through a USB DFU upgrade: it is found by bus and port, detached from its
 * application if needed, cleared of an unfinished transfer, and then given the images one by one.
 * The steps share the open transport, the search results whose first entry is the unit in use, and
 * the interface number, transfer size, block number and deadline. These are set up by begin(),
 * which must succeed before writeImage(); finish() closes the unit after success and failure
 * alike. Waits poll the unit's status until it reports the expected state, fails, or a limit is
 * reached.
 */
#include "platform/usbdfu/DfuProtocol.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace Dfu
{
    namespace
    {
        std::string formatted (const char* format, ...)
        {
            // Longer text is cut to 255 characters, which is ample for the short formats used
            // here.
            char text[256];
            va_list arguments;
            va_start (arguments, format);
            std::vsnprintf (text, sizeof (text), format, arguments);
            va_end (arguments);
            return text;
        }

        std::string statusLine (const DfuStatus& status)
        {
            return "DFU state(" + std::to_string (status.bState) + ") = " + DfuStatus::getStateName (status.bState)
                 + ", status(" + std::to_string (status.bStatus) + ") = " + DfuStatus::getStatusDescription (status.bStatus);
        }
    }

    // The default match. The port is compared separately in findTarget, so the ids are all that is
    // left to check.
    bool DfuProtocol::hasTargetIds (const Target& t, const DfuTransport::FoundInterface& unit)
    {
        return unit.vendorId == t.vendorId && unit.productId == t.productId;
    }

    // The transport and the clock are kept by reference, so both must outlive this object.
    DfuProtocol::DfuProtocol (DfuTransport& t, DfuClock& c, Limits l, DfuLog sink, UnitMatch match)
        : transport (t), clock (c), limits (l), logSink (std::move (sink)), isTarget (std::move (match))
    {
    }

    void DfuProtocol::log (const std::string& line) const
    {
        // Calling an empty std::function throws, so a run without a logger must not get past this
        // test.
        if (logSink)
            logSink (line);
    }

    // Runs begin, writeImage and finish in order. The source is reset on success and failure
    // alike, so it can serve another run.
    int DfuProtocol::upgrade (DfuImageSource& images, const Target& unit, std::atomic<double>* progress)
    {
        auto result = begin (unit);

        if (result == 0)
        {
            const auto total = images.getTotalSize();
            const auto count = images.getImageCount();
            // Bytes of the images before the current one. With images of 100 and 300 bytes, 100
            // bytes into the second the progress is (100 + 100) / 400 = 0.5.
            std::uint64_t sentBefore = 0;
            result = count == 0 ? -1 : 0;

            for (int k = 0; k < count && result == 0; ++k)
            {
                const auto [bytes, size] = images.nextImage();
                result = writeImage (k, bytes, size, [&] (std::uint32_t sent)
                {
                    // Images that add up to 0 bytes would make this a division by zero.
                    if (progress != nullptr && total > 0)
                        progress->store (static_cast<double> (sentBefore + sent) / total);
                });

                sentBefore += size;
            }

            // A file written whole (or one of no images) sends the unit back; a failed image leaves it where it is.
            finish (result == 0 || count == 0);
        }
        else
        {
            finish (false);
        }

        images.reset();
        return result;
    }

    int DfuProtocol::begin (const Target& unit)
    {
        // Stored before the search, because findTarget compares against it now and again after a
        // detach.
        target = unit;
        blockNumber = 0;
        return runUpgrade();
    }

    void DfuProtocol::finish (bool returnToApplication)
    {
        if (returnToApplication)
        {
            // The request needs the open transport, so it comes before close(). Once the run's
            // deadline has passed the pause shrinks to nothing. A refused request is only logged
            // and does not change the result of the run.
            pause (1000);

            if (sendRequest (returnToApplicationRequest) < 0)
                log ("Error rebooting to app");
        }

        // Also reached when begin() failed before any unit was opened, so a transport has to
        // accept a close without an open.
        transport.close();
        discardFound();
    }

    std::string DfuProtocol::withError (const std::string& text, int error) const
    {
        return text + " error: " + transport.getErrorName (error);
    }

    void DfuProtocol::findTarget()
    {
        // Only the unit at the target's port is opened to read its names.
        found = transport.findInterfaces ([this] (const DfuTransport::FoundInterface& candidate)
        {
            // Bus and port stay the same when the unit re-enumerates, so this test finds it again
            // in DFU mode, where its product id may differ.
            return candidate.busNumber == target.busNumber && candidate.portPath == target.portPath;
        },
        [this] (const DfuTransport::FoundInterface& candidate) { return isTarget (target, candidate); });
    }

    void DfuProtocol::discardFound()
    {
        transport.releaseInterfaces();
        found.clear();
    }

    void DfuProtocol::logInterface (const DfuTransport::FoundInterface& dfu) const
    {
        const auto attributes = dfu.functional.bmAttributes;
        log (formatted ("Device ID %04x:%04x", dfu.vendorId, dfu.productId));
        log (formatted (" DFU version %04x", dfu.functional.bcdDFUVersion));

        auto attributeLine = formatted ("DFU attributes: (0x%02x)", attributes);
        attributeLine += (attributes & DfuFunctionalDescriptor::bitCanDnload) != 0 ? " bitCanDnload" : "";
        attributeLine += (attributes & DfuFunctionalDescriptor::bitCanUpload) != 0 ? " bitCanUpload" : "";
        attributeLine += (attributes & DfuFunctionalDescriptor::bitManifestationTolerant) != 0 ? " bitManifestationTolerant" : "";
        attributeLine += (attributes & DfuFunctionalDescriptor::bitWillDetach) != 0 ? " bitWillDetach" : "";
        log (attributeLine);
        log ("Detach timeout " + std::to_string (dfu.functional.wDetachTimeOut) + " ms");
    }

    //==============================================================================
    int DfuProtocol::runUpgrade()
    {
        // One deadline covers the whole run, including the image writes and the time a caller lets
        // pass between them, as it is set nowhere else.
        deadline = clock.now() + limits.maxRunMilliseconds;
        transferSize = 0; // each run takes it from its own device
        retry = false;

        // With maxRestarts at 3 up to four passes run: a unit lost in pass 0, 1 or 2 is looked for
        // again, and one lost in pass 3 ends the run.
        for (int restarts = 0;; ++restarts)
        {
            // The lost unit was already closed in leaveApplication. The old results are dropped
            // and the devices listed afresh, so that the search does not work on a list from
            // before the loss.
            if (retry)
            {
                discardFound();
                transport.refreshDeviceList();
                retry = false;
            }

            findTarget();

            if (found.empty())
            {
                log ("No device matching the image at the selected port");
                return -1;
            }

            log ("Suitable device match found");

            // Index 0 is taken to be the same unit as found.front(), whose descriptor the
            // following steps read.
            if (const auto r = transport.open (0); r < 0)
            {
                log (withError ("Cannot open device", r));
                return r;
            }

            logInterface (found.front());

            // A unit already in DFU mode needs no detach and stays open for download().
            if (found.front().dfuMode)
                break;

            const auto left = leaveApplication();

            // Zero leaves a unit open for download(), a negative value ends the run, and 1 goes
            // round again.
            if (left <= 0)
            {
                if (left < 0)
                    return left;

                break;
            }

            if (restarts >= limits.maxRestarts || runHasTimedOut())
            {
                log ("Device did not come back in DFU mode");
                return -1;
            }

            retry = true;
        }

        return download();
    }

    // 0: the first found interface is open in DFU mode (or as the device came back); 1: lost, start over.
    int DfuProtocol::leaveApplication()
    {
        // A copy, because the detach path empties and refills the list before this method ends.
        const auto dfu = found.front();
        // Status and control requests are addressed to this interface, so it is set before the
        // first of them.
        interfaceNumber = dfu.interfaceNumber;

        log ("Claiming USB DFU (Run-Time) Interface...");

        if (const auto r = transport.claimInterface (dfu.interfaceNumber); r < 0)
        {
            log (withError ("Cannot claim interface " + std::to_string (dfu.interfaceNumber), r));
            return r;
        }

        log ("Setting Alternate Interface zero...");

        if (const auto r = transport.setAlternateSetting (dfu.interfaceNumber, 0); r < 0)
        {
            log (withError ("Cannot set alternate interface zero", r));
            return r;
        }

        log ("Determining device status...");
        DfuStatus status;

        // A stall is how a USB device refuses a request it does not support. The unit is then
        // treated as running its application and gets the detach request, whereas other errors end
        // the run.
        if (const auto r = requestStatus (status); r == DfuTransport::stalled)
        {
            log ("Device does not implement get_status, assuming appIDLE");
            status.bStatus = 0;
            status.bwPollTimeout = 0;
            status.bState = DfuStatus::appIDLE;
        }
        else if (r < 0)
        {
            log (withError ("Error get_status", r));
            return r;
        }
        else
        {
            log (statusLine (status));
        }

        pause (status.bwPollTimeout);

        // In any state but the two application ones there is nothing to detach, and download() can
        // take over.
        if (status.bState != DfuStatus::appIDLE && status.bState != DfuStatus::appDETACH)
        {
            if (status.bState == DfuStatus::dfuERROR)
            {
                log ("dfuERROR, clearing status");

                if (sendRequest (clearStatusRequest) < 0)
                    log ("error clear_status");
            }

            log ("WARNING: Device already in DFU mode? (bState=" + std::to_string (status.bState) + " "
                 + DfuStatus::getStateName (status.bState) + ")");
            // download() claims the interface itself, so the claim is given up here while the unit
            // stays open.
            transport.releaseInterface (dfu.interfaceNumber);
            return 0;
        }

        log ("Device really in Run-Time Mode, send DFU detach request...");

        if (sendRequest (detachRequest) < 0)
            log ("error detaching");

        // A unit with this attribute leaves the bus by itself after the request; others need a
        // reset from the host to come back in DFU mode.
        if ((dfu.functional.bmAttributes & DfuFunctionalDescriptor::bitWillDetach) != 0)
        {
            log ("Device will detach and reattach...");
        }
        else
        {
            log ("Resetting USB...");

            // notFound is not logged as an error: a unit that has re-enumerated no longer exists
            // under its old handle.
            if (const auto r = transport.resetDevice(); r < 0 && r != DfuTransport::notFound)
                log ("Error resetting after detach");
        }

        // The claim, the open handle and the search results belong to the unit as it was before
        // the detach. They are let go before it gets five seconds to come back as a new device.
        transport.releaseInterface (dfu.interfaceNumber);
        transport.close();
        discardFound();
        pause (5000);

        // The list from before the detach knows the unit only as it was.
        transport.refreshDeviceList();
        findTarget();

        // Nothing is open at this point, so runUpgrade can start over with a new search.
        if (found.empty())
        {
            log ("Lost device after RESET?");
            log ("Retrying..");
            return 1;
        }

        // This is only noted; the first match is the one used.
        if (found.size() > 1)
            log ("More than one DFU capable USB device found!");

        log ("Opening DFU USB Device...");

        if (const auto r = transport.open (0); r < 0)
        {
            log (withError ("Cannot open device", r));
            return r;
        }

        return 0;
    }

    // Prepares the opened unit and settles the transfer size. Despite the name no image data is
    // sent here; that is the work of writeImage.
    int DfuProtocol::download()
    {
        const auto dfu = found.front();
        // Set again, as the unit may present its DFU interface under another number than before
        // the detach.
        interfaceNumber = dfu.interfaceNumber;

        log ("Claiming USB DFU Interface...");

        if (const auto r = transport.claimInterface (dfu.interfaceNumber); r < 0)
        {
            log (withError ("Cannot claim interface", r));
            return r;
        }

        log ("Setting Alternate Interface #" + std::to_string (dfu.alternateSetting) + " ...");

        if (const auto r = transport.setAlternateSetting (dfu.interfaceNumber, dfu.alternateSetting); r < 0)
        {
            log (withError ("Cannot set alternate interface", r));
            return r;
        }

        DfuStatus status;

        if (const auto r = settle (status); r < 0)
            return r;

        // An idle unit can still report an error status. It is cleared once and read again, and
        // the second reading is only logged.
        if (status.bStatus != 0)
        {
            log (std::string ("WARNING: DFU Status: ") + DfuStatus::getStatusDescription (status.bStatus));

            if (sendRequest (clearStatusRequest) < 0)
                log ("USB communication error");

            if (requestStatus (status) < 0)
                log ("USB communication error");

            if (status.bStatus != 0)
                log ("Status is not OK: " + std::to_string (status.bStatus));

            pause (status.bwPollTimeout);
        }

        log (formatted ("DFU mode device DFU version %04x", dfu.functional.bcdDFUVersion));

        if (dfu.functional.wTransferSize != 0)
        {
            log ("Device returned transfer size " + std::to_string (dfu.functional.wTransferSize));
            transferSize = dfu.functional.wTransferSize;
        }
        else
        {
            log ("Transfer size must be specified");
        }

        // A block is at least one control packet long: with 64-byte packets a reported size of 0
        // or 32 becomes 64, while 4096 stays as it is.
        if (transferSize < dfu.maxPacketSize0)
        {
            transferSize = dfu.maxPacketSize0;
            log ("Adjusted transfer size to " + std::to_string (transferSize));
        }

        // With a size of 0 the block loop in writeImage would never advance.
        if (transferSize == 0)
        {
            log ("No transfer size: nothing can be sent");
            return -1;
        }

        return 0;
    }

    // The status loop before a download: clears errors and aborts a transfer left over until the device idles.
    int DfuProtocol::settle (DfuStatus& status)
    {
        auto abortSent = false;

        for (int polls = 0;; ++polls)
        {
            // The poll count bounds a unit that answers at once, and the deadline bounds one that
            // asks for long waits.
            if (polls >= limits.maxPollsPerWait || runHasTimedOut())
            {
                log ("Device did not become ready for a download");
                return DfuTransport::timedOut;
            }

            log ("Determining device status...");
            status = {};

            if (const auto r = requestStatus (status); r < 0)
            {
                log (std::string ("Error get_status: ") + transport.getErrorName (r));

                // Without a unit no later poll can succeed, while other errors do not end the loop
                // here.
                if (r == DfuTransport::noDevice)
                    return r;

                status = {};
            }

            log (statusLine (status));
            pause (status.bwPollTimeout);

            switch (status.bState)
            {
                case DfuStatus::dfuIDLE:
                    return 0;

                case DfuStatus::dfuERROR:
                    log ("clearing status");

                    // Clearing is followed by an abort as well, and a later poll shows whether the
                    // unit has become idle.
                    if (sendRequest (clearStatusRequest) < 0)
                        log ("error clear_status");

                    [[fallthrough]];

                case DfuStatus::dfuDNLOAD_IDLE:
                case DfuStatus::dfuUPLOAD_IDLE:
                    log ("Aborting previous incomplete transfer");

                    if (sendRequest (abortRequest) < 0)
                        log ("can't send DFU_ABORT");

                    // After an abort only dfuIDLE counts as settled; the default case then keeps
                    // polling instead of returning.
                    abortSent = true;
                    // This continues the polling loop around the switch.
                    continue;

                case DfuStatus::appIDLE:
                case DfuStatus::appDETACH:
                    log ("Device still in Run-Time Mode!");
                    [[fallthrough]];

                default:
                    if (abortSent)
                        continue;

                    return 0;
            }
        }
    }

    int DfuProtocol::writeImage (int k, const std::uint8_t* bytes, std::uint32_t size,
                                 const std::function<void (std::uint32_t)>& sent)
    {
        log ("Downloading data to DFU device image: " + std::to_string (k));

        // The image index travels in the request's value field, counted from 0.
        if (const auto r = sendRequest (selectImageRequest, static_cast<std::uint16_t> (k)); r < 0)
        {
            log (withError ("Error failed to select image: " + std::to_string (k), r));
            return r;
        }

        // The source hands out null when it has no image left.
        if (bytes == nullptr)
            return -1;

        DfuStatus status;

        if (const auto r = requestStatus (status); r < 0)
        {
            log (std::string ("Error during get_status ") + transport.getErrorName (r));
            return r;
        }

        // A download may only start from dfuIDLE, which is also the state the wait at the end of
        // the previous image asked for.
        if (status.bState != DfuStatus::dfuIDLE)
        {
            log ("DFU State " + std::to_string (status.bState) + " not valid...");
            return -1;
        }

        for (std::uint32_t offset = 0; offset < size;)
        {
            // With a transfer size of 64, an image of 150 bytes goes out as blocks of 64, 64 and
            // 22.
            const auto length = std::min<std::uint32_t> (transferSize, size - offset);
            // Only chooses the error text. It is true for a short final block, such as those 22
            // bytes, and stays false when the size is a multiple of the transfer size.
            const auto last = offset + length == size && length < transferSize;

            log ("dfu_download timeout: " + std::to_string (requestTimeoutMs));

            if (const auto r = sendBlock (blockNumber, bytes + offset, static_cast<std::uint16_t> (length)); r < 0)
            {
                log (withError (last ? "Error during last block download" : "Error during complete blocks download", r));
                return r;
            }

            // After blocks 0 to 2 the completion request below carries number 3. That request is
            // not counted, so the next image starts at 3 too. The 16-bit number wraps to 0 after
            // 65535.
            ++blockNumber;
            offset += length;

            // The unit must have taken in the block before the next one is sent. The result is
            // compared with 0 because waitForState can also fail with a positive value.
            if (const auto r = waitForState (DfuStatus::dfuDNLOAD_IDLE, false); r != 0)
                return r;

            // Reported after the unit has accepted the block, so progress does not run ahead of
            // it.
            if (sent)
                sent (offset);
        }

        log ("dfu_download timeout: " + std::to_string (requestTimeoutMs));

        // A download request without data marks the end of the image and lets the unit manifest
        // it. An image of 0 bytes consists of this request alone.
        if (sendBlock (blockNumber, nullptr, 0) < 0)
        {
            log ("Error sending completion packet");
            return -1;
        }

        log ("Sent a total of " + std::to_string (size) + " bytes");

        if (const auto r = waitForState (DfuStatus::dfuIDLE, true); r != 0)
            return r;

        log ("Image " + std::to_string (k) + " finished upgrading!");
        return 0;
    }

    int DfuProtocol::waitForState (std::uint8_t wanted, bool manifest)
    {
        for (int polls = 0;; ++polls)
        {
            // Checked before the request, so a limit of 10000 allows 10000 status requests and
            // gives up on the next turn.
            if (polls >= limits.maxPollsPerWait || runHasTimedOut())
            {
                log (std::string ("Device never reached ") + DfuStatus::getStateName (wanted));
                return DfuTransport::timedOut;
            }

            DfuStatus status;

            // Unlike in settle(), any failed request ends the wait, as a transfer is under way.
            if (const auto r = requestStatus (status); r < 0)
            {
                log (std::string ("Error during get_status: ") + transport.getErrorName (r));
                return r;
            }

            // Tested before the state, so a unit that reaches the wanted state with an error
            // status still counts as failed.
            if (status.bStatus != 0)
            {
                log (std::string (" failed!") + " status(" + std::to_string (status.bStatus) + ") = "
                     + DfuStatus::getStatusDescription (status.bStatus));
                return -1;
            }

            // Covers an error state reported with a status of 0. The value is positive, so callers
            // must not test for negative results alone.
            if (status.bState == DfuStatus::dfuERROR)
                return DfuStatus::size;

            if (status.bState == wanted)
                return 0;

            if (manifest)
            {
                // Comes on top of the unit's own poll timeout: if it asks for 200 ms, manifest
                // polls are 1200 ms apart.
                pause (1000);

                // The unit waits for the host to reset it. Polling goes on afterwards, so it still
                // has to answer with the wanted state.
                if (status.bState == DfuStatus::dfuMANIFEST_WAIT_RESET)
                {
                    log ("Resetting USB to switch back to runtime mode");

                    if (const auto r = transport.resetDevice(); r < 0 && r != DfuTransport::notFound)
                        log ("Error resetting after download");
                }
            }

            pause (status.bwPollTimeout);
            log ("Poll timeout " + std::to_string (status.bwPollTimeout) + " ms");
        }
    }

    //==============================================================================
    int DfuProtocol::requestStatus (DfuStatus& status)
    {
        std::uint8_t bytes[DfuStatus::size] {};
        const auto r = transport.controlIn (getStatusRequest, 0, interfaceNumber, bytes, DfuStatus::size, requestTimeoutMs);

        // The caller's status is written only on success and keeps its earlier contents otherwise.
        if (r < 0)
            return r;

        if (r < DfuStatus::size) // a short answer is no status
            return DfuTransport::ioError;

        status = DfuStatus::fromBytes (bytes);
        return 0;
    }

    int DfuProtocol::sendRequest (std::uint8_t request, std::uint16_t value)
    {
        // Selecting an image addresses the device, not the interface.
        const std::uint16_t index = request == selectImageRequest ? 0 : interfaceNumber;
        return transport.controlOut (request, value, index, nullptr, 0, requestTimeoutMs);
    }

    int DfuProtocol::sendBlock (std::uint16_t blockNumber, const std::uint8_t* data, std::uint16_t length)
    {
        return transport.controlOut (dnloadRequest, blockNumber, interfaceNumber, data, length, requestTimeoutMs);
    }

    void DfuProtocol::pause (std::int64_t milliseconds)
    {
        // No device's poll timeout may hold the run past its end.
        const auto remaining = std::max<std::int64_t> (0, deadline - clock.now());
        // With 300 ms left, a poll timeout of 5000 ms sleeps for 300 ms; past the deadline it
        // sleeps for 0.
        clock.sleep (static_cast<int> (std::min (milliseconds, remaining)));
    }

    bool DfuProtocol::runHasTimedOut()
    {
        // Reaching the deadline exactly already counts, which is also when pause() has no time
        // left to give.
        return clock.now() >= deadline;
    }
}
