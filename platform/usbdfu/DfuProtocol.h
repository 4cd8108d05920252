#pragma once

#include "platform/usbdfu/DfuClock.h"
#include "platform/usbdfu/DfuImageSource.h"
#include "platform/usbdfu/DfuLog.h"
#include "platform/usbdfu/DfuStatus.h"
#include "platform/usbdfu/DfuTransport.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Dfu
{
    /** USB DFU 1.1 with the device's own requests, over any transport: one upgrade run from finding the
        unit to sending it back to its application.

        A unit in its application is detached with the device's own request and looked for again at the same
        port in DFU mode; each image of the file is then selected and downloaded (block numbers run on across
        images) and manifested, and the device is sent back to its application. Every wait and restart is
        bounded by the limits.

        A run is either whole (upgrade) or taken a step at a time, as a driver that is handed one image at a
        time takes it: begin, then writeImage for each image, then finish.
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

        /** The unit a run writes to, by its bus and port, and the ids and model name of the image. */
        struct Target
        {
            std::uint16_t vendorId = 0, productId = 0;
            std::uint8_t busNumber = 0;
            std::vector<std::uint8_t> portPath;
            std::string modelName;
        };

        /** Whether a unit found at the target's port (its strings read) is the target: its ids or its
            product string against the image's (the unit may carry another product id in DFU mode). */
        using UnitMatch = std::function<bool (const Target& target, const DfuTransport::FoundInterface& unit)>;

        /** The same vendor and product ids. */
        static bool hasTargetIds (const Target& target, const DfuTransport::FoundInterface& unit);

        DfuProtocol (DfuTransport& transport, DfuClock& clock, Limits limits, DfuLog log = {},
                     UnitMatch isTarget = hasTargetIds);

        /** Writes the file to the target; 0 is success, else -1 or the transport's error. The device is closed
            afterwards and the holder starts at its first image again. */
        int upgrade (DfuImageSource& images, const Target& target, std::atomic<double>* progress);

        /** Finds the target, brings it to DFU mode and readies it for a download: 0, else as upgrade. */
        int begin (const Target& target);

        /** Downloads and manifests one image (after begin, or after the image before it): 0, else as upgrade.
            `sent` hears the bytes of this image sent so far after each block. */
        int writeImage (int imageIndex, const std::uint8_t* bytes, std::uint32_t size,
                        const std::function<void (std::uint32_t)>& sent);

        /** Ends a run: sends the unit back to its application when asked, and closes it. */
        void finish (bool returnToApplication);

    private:
        int runUpgrade();
        int leaveApplication();
        int download();
        int settle (DfuStatus& status);
        int waitForState (std::uint8_t wanted, bool manifest);

        void findTarget();
        void discardFound();
        void logInterface (const DfuTransport::FoundInterface& dfu) const;
        void log (const std::string& line) const;
        std::string withError (const std::string& text, int error) const;

        int requestStatus (DfuStatus& status);
        int sendRequest (std::uint8_t request, std::uint16_t value = 0);
        int sendBlock (std::uint16_t blockNumber, const std::uint8_t* data, std::uint16_t length);
        void pause (std::int64_t milliseconds);
        bool runHasTimedOut();

        DfuTransport& transport;
        DfuClock& clock;
        const Limits limits;
        const DfuLog logSink;
        const UnitMatch isTarget;

        Target target;
        std::vector<DfuTransport::FoundInterface> found;
        std::uint8_t interfaceNumber = 0;
        std::uint32_t transferSize = 0;
        std::uint16_t blockNumber = 0; // runs on across the images of a run
        bool retry = false;
        std::int64_t deadline = 0;
    };
}
