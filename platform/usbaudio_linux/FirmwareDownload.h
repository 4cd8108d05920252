#pragma once

#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"
#include "platform/usbdfu/DfuProtocol.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Dfu
{
    class LibUsbDfuTransport;
}

namespace usbaudiolinux
{
    /** The driver's firmware download over USB DFU (platform/usbdfu, as the firmware updater's USB backend
        writes): one image held at a time, written on a thread of its own to the unit at a port.

        A download that says more images follow leaves the unit in DFU mode, so that the next one (to
        whichever index: the unit is no longer an audio device in between) goes on with it; the last sends it
        back to its application. States: idle, running, then finished (ended by endDfu) or failed (ended by
        unloading the image).
    */
    class FirmwareDownload
    {
    public:
        FirmwareDownload();

        /** Waits for a download that runs. */
        ~FirmwareDownload();

        TUsbAudioStatus load (const void* image, uint32_t size);
        TUsbAudioStatus unload();

        /** Starts writing the image to the unit (when no earlier image left one in DFU mode). */
        TUsbAudioStatus start (const Dfu::DfuProtocol::Target& unit, uint32_t imageIndex, uint32_t flags);

        /** Whether an earlier image left the unit in DFU mode for the next. */
        bool continuesUnit() const;

        TUsbAudioStatus getStatus (uint32_t& state, uint64_t& bytesDone, uint64_t& bytesTotal, TUsbAudioStatus& completion) const;
        TUsbAudioStatus end();

    private:
        void run (uint32_t imageIndex, bool moreImages);
        void closeSession();

        mutable std::mutex lock;
        std::vector<uint8_t> image;
        std::atomic<uint32_t> state { TUSBAUDIO_DFU_STATE_IDLE };
        std::atomic<uint64_t> bytesDone { 0 };
        uint64_t bytesTotal = 0;
        TUsbAudioStatus completion = TSTATUS_SUCCESS;
        std::thread thread;
        bool sessionOpen = false;

        // A unit left in DFU mode between the images of one file.
        Dfu::DfuProtocol::Target target;
        std::unique_ptr<Dfu::LibUsbDfuTransport> transport;
        std::unique_ptr<Dfu::DfuProtocol> protocol;
    };
}
