#include "platform/usbaudio_linux/FirmwareDownload.h"

#include "platform/usbaudio_linux/DriverLog.h"
#include "platform/usbaudio_linux/LibUsbStatus.h"
#include "platform/usbdfu/LibUsbDfuTransport.h"

namespace usbaudiolinux
{
    namespace
    {
        void writeToLog (const std::string& line)
        {
            DriverLog::write ("DFU: " + line);
        }

        /** The unit at the port: its own ids, or the vendor's in DFU mode (where it carries another product id). */
        bool isUnitAtPort (const Dfu::DfuProtocol::Target& target, const Dfu::DfuTransport::FoundInterface& unit)
        {
            return unit.vendorId == target.vendorId && (unit.productId == target.productId || unit.dfuMode);
        }

        TUsbAudioStatus statusOfRun (int result)
        {
            // The protocol's results: 0, a libusb error, or -1 and other values for the device's own failures.
            return result == 0 ? TSTATUS_SUCCESS : result < -1 ? statusOfLibUsbResult (result) : TSTATUS_FAILED;
        }
    }

    FirmwareDownload::FirmwareDownload() = default;

    FirmwareDownload::~FirmwareDownload()
    {
        if (thread.joinable())
            thread.join();

        closeSession();
    }

    TUsbAudioStatus FirmwareDownload::load (const void* bytes, uint32_t size)
    {
        const std::lock_guard<std::mutex> l (lock);

        if (state == TUSBAUDIO_DFU_STATE_RUNNING)
            return TSTATUS_FAILED;

        // A file that fails at one of its images ends there: no later download may take its unit for its own.
        if (bytes == nullptr || size == 0)
        {
            image.clear();
            closeWaitingSession();
            return TSTATUS_INVALID_PARAMETER;
        }

        image.assign (static_cast<const uint8_t*> (bytes), static_cast<const uint8_t*> (bytes) + size);
        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus FirmwareDownload::unload()
    {
        const std::lock_guard<std::mutex> l (lock);

        if (state == TUSBAUDIO_DFU_STATE_RUNNING)
            return TSTATUS_FAILED;

        image.clear();

        if (state == TUSBAUDIO_DFU_STATE_FAILED)
            state = TUSBAUDIO_DFU_STATE_IDLE;

        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus FirmwareDownload::start (const std::optional<Dfu::DfuProtocol::Target>& unit, uint32_t imageIndex, uint32_t flags)
    {
        const std::lock_guard<std::mutex> l (lock);

        if (state == TUSBAUDIO_DFU_STATE_RUNNING)
            return TSTATUS_FAILED;

        // A download not ended, or no image: the file cannot go on, and its unit is given up.
        if (state != TUSBAUDIO_DFU_STATE_IDLE || image.empty())
        {
            closeWaitingSession();
            return state != TUSBAUDIO_DFU_STATE_IDLE ? TSTATUS_FAILED : TSTATUS_INVALID_PARAMETER;
        }

        if (thread.joinable())
            thread.join();

        // A waiting unit takes only the next image of its own file: a first image, another image or another
        // unit starts over with the unit named now.
        const auto continues = sessionOpen && imageIndex == nextImageIndex
                            && (! unit.has_value() || isSameUnit (*unit, target));

        if (! continues)
        {
            closeWaitingSession();

            if (! unit.has_value())
                return TSTATUS_INVALID_INDEX;

            target = *unit;
        }

        state = TUSBAUDIO_DFU_STATE_RUNNING;
        bytesDone = 0;
        bytesTotal = image.size();
        completion = TSTATUS_SUCCESS;
        thread = std::thread ([this, imageIndex, more = (flags & TUSBAUDIO_DFU_FLAG_MORE_IMAGES) != 0] { run (imageIndex, more); });
        return TSTATUS_SUCCESS;
    }

    bool FirmwareDownload::isSameUnit (const Dfu::DfuProtocol::Target& a, const Dfu::DfuProtocol::Target& b)
    {
        return a.busNumber == b.busNumber && a.portPath == b.portPath && a.vendorId == b.vendorId && a.productId == b.productId;
    }

    void FirmwareDownload::closeWaitingSession()
    {
        // Called with the lock held while no download runs: the session is the caller's to end.
        if (thread.joinable())
            thread.join();

        if (protocol != nullptr)
        {
            writeToLog ("the unit at the port is given up: its file did not go on");
            protocol->finish (false);
        }

        closeSession();
        sessionOpen = false;
        nextImageIndex = 0;
    }

    void FirmwareDownload::run (uint32_t imageIndex, bool moreImages)
    {
        auto result = 0;

        // Only this thread touches the session while the state says running.
        if (protocol == nullptr)
        {
            transport = std::make_unique<Dfu::LibUsbDfuTransport> (writeToLog);
            protocol = std::make_unique<Dfu::DfuProtocol> (*transport, Dfu::DfuClock::getSystemClock(), Dfu::DfuProtocol::Limits(),
                                                           writeToLog, isUnitAtPort);
            result = protocol->begin (target);
        }

        if (result == 0)
            result = protocol->writeImage ((int) imageIndex, image.data(), (uint32_t) image.size(),
                                           [this] (uint32_t sent) { bytesDone = sent; });

        if (result != 0 || ! moreImages)
        {
            protocol->finish (result == 0);
            closeSession();
        }

        const std::lock_guard<std::mutex> l (lock);
        sessionOpen = protocol != nullptr;
        nextImageIndex = imageIndex + 1;
        completion = statusOfRun (result);
        state = result == 0 ? TUSBAUDIO_DFU_STATE_FINISHED : TUSBAUDIO_DFU_STATE_FAILED;
    }

    void FirmwareDownload::closeSession()
    {
        protocol.reset();
        transport.reset();
    }

    TUsbAudioStatus FirmwareDownload::getStatus (uint32_t& currentState, uint64_t& done, uint64_t& total, TUsbAudioStatus& result) const
    {
        const std::lock_guard<std::mutex> l (lock);
        currentState = state;
        done = bytesDone;
        total = bytesTotal;
        result = completion;
        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus FirmwareDownload::end()
    {
        const std::lock_guard<std::mutex> l (lock);

        if (state == TUSBAUDIO_DFU_STATE_RUNNING)
            return TSTATUS_FAILED;

        if (state == TUSBAUDIO_DFU_STATE_FINISHED)
            state = TUSBAUDIO_DFU_STATE_IDLE;

        return TSTATUS_SUCCESS;
    }
}
