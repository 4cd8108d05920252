#pragma once

#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"
#include "platform/usbdfu/DfuProtocol.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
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
        back to its application. Any failure (an image refused, a start refused, an image that fails) gives the
        waiting unit up, and a new file's first image always starts over with the unit it names, so no later
        download can take another's unit for its own. States: idle, running, then finished (ended by endDfu)
        or failed (ended by unloading the image).
    */
    class FirmwareDownload
    {
    public:
        FirmwareDownload();

        /** Waits for a download that runs. */
        ~FirmwareDownload();

        TUsbAudioStatus load (const void* image, uint32_t size);
        TUsbAudioStatus unload();

        /** Starts writing the image to the unit. A unit an earlier image left in DFU mode takes the image when
            it is the next of that file and the unit named is that unit (or none: it left the device list);
            otherwise the waiting unit is given up and the image goes to the unit named. */
        TUsbAudioStatus start (const std::optional<Dfu::DfuProtocol::Target>& unit, uint32_t imageIndex, uint32_t flags);

        TUsbAudioStatus getStatus (uint32_t& state, uint64_t& bytesDone, uint64_t& bytesTotal, TUsbAudioStatus& completion) const;
        TUsbAudioStatus end();

    private:
        void run (uint32_t imageIndex, bool moreImages);
        void closeSession();
        void closeWaitingSession();
        static bool isSameUnit (const Dfu::DfuProtocol::Target& a, const Dfu::DfuProtocol::Target& b);

        mutable std::mutex lock;
        std::vector<uint8_t> image;
        std::atomic<uint32_t> state { TUSBAUDIO_DFU_STATE_IDLE };
        std::atomic<uint64_t> bytesDone { 0 };
        uint64_t bytesTotal = 0;
        TUsbAudioStatus completion = TSTATUS_SUCCESS;
        std::thread thread;
        bool sessionOpen = false;
        uint32_t nextImageIndex = 0; // of the file whose unit waits

        // A unit left in DFU mode between the images of one file.
        Dfu::DfuProtocol::Target target;
        std::unique_ptr<Dfu::LibUsbDfuTransport> transport;
        std::unique_ptr<Dfu::DfuProtocol> protocol;
    };
}
