#pragma once

#include "platform/usbaudio/TUsbAudioApi.h"

#include <string>
#include <vector>

namespace usbaudiosim
{
    /** The driver's firmware download: one loaded image and one download at a time, played by a
        script that tests set through the control ("dfu"). Each status read advances a running
        download by one step. Not thread-safe; the simulator serialises every call.
    */
    class SimulatedDfuProcess
    {
    public:
        enum class Script { normal, fail, busy };

        struct Settings
        {
            Script script = Script::normal;
            uint32_t failImage = 0;         // fail: the image index that fails half way
            int idlePolls = 0;              // status reads that still answer idle after a start
            uint32_t step = 0;              // bytes per status read; 0: a quarter of the image
            TUsbAudioStatus startStatus = TSTATUS_SUCCESS; // what a start answers
        };

        /** Sets up the next downloads afresh: no image, no download, an empty log. */
        void configure (const Settings& settings);

        TUsbAudioStatus load (const void* image, uint32_t size);
        TUsbAudioStatus start (bool deviceExists, uint32_t deviceIndex, uint32_t imageIndex, uint32_t flags);
        TUsbAudioStatus readStatus (uint32_t* state, uint64_t* bytesDone, uint64_t* bytesTotal, TUsbAudioStatus* completion);
        TUsbAudioStatus end();
        TUsbAudioStatus unload();

        /** One line per download started: "start device=0 image=1 flags=0x10 size=96 sum=1234". */
        const std::vector<std::string>& getLog() const noexcept { return log; }

    private:
        enum class Phase { idle, running, finished, failed };

        Settings settings;
        Phase phase = Phase::idle;
        std::vector<uint8_t> image;
        bool loaded = false;
        uint32_t runningImage = 0;
        uint64_t done = 0;
        int idleLeft = 0;
        std::vector<std::string> log;
    };
}
