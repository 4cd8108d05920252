#pragma once

#include "firmware_updater/DfuClock.h"
#include "firmware_updater/DfuStatus.h"
#include "firmware_updater/DfuTransport.h"
#include "firmware_updater/FirmwareImage.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace Dfu
{
    /** USB DFU 1.1 with the device's own requests, over any transport: one upgrade run from finding the
        unit to sending it back to its application.

        A unit in its application is detached with the device's own request and looked for again at the same
        port in DFU mode; each image of the file is then selected and downloaded (block numbers run on across
        images) and manifested, and the device is sent back to its application. Every wait and restart is
        bounded by the limits.
    */
    class DfuProtocol
    {
    public:
        struct Limits
        {
            int maxRestarts = 3;             // probes again after the unit was lost at its reset
            int maxPollsPerWait = 10000;     // status requests while waiting for one state
            std::int64_t maxRunMilliseconds = 30 * 60 * 1000;
        };

        /** Requests on the DFU interface: the standard ones and the device's own. */
        enum Request : std::uint8_t
        {
            dnloadRequest = 1,
            getStatusRequest = 3,
            clearStatusRequest = 4,
            abortRequest = 6,
            detachRequest = 0xF2,            // takes the place of the standard DFU_DETACH, which is never sent
            returnToApplicationRequest = 0xF3,
            selectImageRequest = 0xF4
        };

        static constexpr unsigned int requestTimeoutMs = 10000;

        /** The unit a run writes to, by its bus and port, and the ids of the image. */
        struct Target
        {
            std::uint16_t vendorId = 0, productId = 0;
            std::uint8_t busNumber = 0;
            std::vector<std::uint8_t> portPath;
        };

        DfuProtocol (DfuTransport& transport, DfuClock& clock, Limits limits);

        /** Writes the file to the target; 0 is success, else -1 or the transport's error. The device is closed
            afterwards and the holder starts at its first image again. */
        int upgrade (FirmwareImage& image, const Target& target, std::atomic<double>* progress);

    private:
        int runUpgrade();
        int leaveApplication();
        int download();
        int settle (DfuStatus& status);
        int writeImages();
        int waitForState (std::uint8_t wanted, bool manifest);

        void findTarget();
        void discardFound();
        void logInterface (const DfuTransport::FoundInterface& dfu) const;
        juce::String withError (const juce::String& text, int error) const;

        int requestStatus (DfuStatus& status);
        int sendRequest (std::uint8_t request, std::uint16_t value = 0);
        int sendBlock (std::uint16_t blockNumber, const std::uint8_t* data, std::uint16_t length);
        void pause (std::int64_t milliseconds);
        bool runHasTimedOut();

        DfuTransport& transport;
        DfuClock& clock;
        const Limits limits;

        FirmwareImage* image = nullptr;
        std::atomic<double>* progress = nullptr;
        Target target;
        std::vector<DfuTransport::FoundInterface> found;
        std::uint8_t interfaceNumber = 0;
        std::uint32_t transferSize = 0;
        bool retry = false;
        std::int64_t deadline = 0;
    };
}
