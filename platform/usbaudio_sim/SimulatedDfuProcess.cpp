/*
 * Plays a firmware download as a small state machine. load() stores an image, start() moves idle
 * to running, and readStatus() both reports progress and causes it, so a download that is never
 * polled never advances. The script in the settings decides whether it finishes, fails or stays
 * busy, and end() takes it back to idle for another start. load(), end() and unload() are refused
 * while it runs, which keeps the image and its size fixed under it.
 */
#include "platform/usbaudio_sim/SimulatedDfuProcess.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace usbaudiosim
{
    void SimulatedDfuProcess::configure (const Settings& newSettings)
    {
        settings = newSettings;
        // runningImage and idleLeft keep their old values here, as start() sets both before
        // readStatus() uses them.
        phase = Phase::idle;
        image.clear();
        loaded = false;
        done = 0;
        log.clear();
    }

    TUsbAudioStatus SimulatedDfuProcess::load (const void* data, uint32_t size)
    {
        if (data == nullptr || size == 0)
            return TSTATUS_INVALID_PARAMETER;

        if (phase == Phase::running)
            return TSTATUS_FAILED;

        const auto* bytes = static_cast<const uint8_t*> (data);
        image.assign (bytes, bytes + size);
        loaded = true;
        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus SimulatedDfuProcess::start (bool deviceExists, uint32_t deviceIndex, uint32_t imageIndex, uint32_t flags)
    {
        if (! deviceExists)
            return TSTATUS_INVALID_INDEX;

        // A finished or failed download also blocks a new start, even with a fresh image loaded,
        // until the phase is idle again.
        if (! loaded || phase != Phase::idle)
            return TSTATUS_FAILED;

        // The scripted refusal comes before the log line and the phase change, so a refused start
        // leaves no trace.
        if (settings.startStatus != TSTATUS_SUCCESS)
            return settings.startStatus;

        char line[128];
        std::snprintf (line, sizeof (line), "start device=%u image=%u flags=0x%x size=%zu sum=%u", deviceIndex, imageIndex, flags,
                       image.size(), std::accumulate (image.begin(), image.end(), 0u));
        log.emplace_back (line);

        phase = Phase::running;
        runningImage = imageIndex;
        done = 0;
        idleLeft = settings.idlePolls;
        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus SimulatedDfuProcess::readStatus (uint32_t* state, uint64_t* bytesDone, uint64_t* bytesTotal,
                                                     TUsbAudioStatus* completion)
    {
        if (state == nullptr || bytesDone == nullptr || bytesTotal == nullptr)
            return TSTATUS_INVALID_PARAMETER;

        const uint64_t total = image.size();
        auto reported = TUSBAUDIO_DFU_STATE_IDLE;
        auto result = TSTATUS_SUCCESS;

        switch (phase)
        {
            case Phase::idle:
                break;

            case Phase::running:
                if (idleLeft > 0)
                {
                    // The driver has taken the start but not begun writing yet.
                    --idleLeft;
                    break;
                }

                reported = TUSBAUDIO_DFU_STATE_RUNNING;

                if (settings.script == Script::busy)
                    break;

                // A step of 0 means a quarter rounded up: 10 bytes give (10 + 3) / 4 = 3, so reads
                // report 3, 6, 9 and, capped by min, 10.
                done = std::min (total, done + (settings.step > 0 ? settings.step : std::max<uint64_t> (1, (total + 3) / 4)));

                // With 96 bytes and quarter steps the second read reaches 48, and 48 * 2 >= 96
                // fails it there. The test comes before the finish test, so one step covering the
                // whole image still fails.
                if (settings.script == Script::fail && runningImage == settings.failImage && done * 2 >= total)
                    phase = Phase::failed;
                else if (done >= total)
                    phase = Phase::finished;
                break;

            case Phase::finished:
            case Phase::failed:
                break;
        }

        // Checked after the switch, so the read that moves the last bytes already answers
        // finished, and later reads repeat it.
        if (phase == Phase::finished)
            reported = TUSBAUDIO_DFU_STATE_FINISHED;
        else if (phase == Phase::failed)
        {
            reported = TUSBAUDIO_DFU_STATE_FAILED;
            result = TSTATUS_REQUEST_FAILED;
        }

        *state = reported;
        *bytesDone = phase == Phase::idle ? 0 : done;
        *bytesTotal = total;

        if (completion != nullptr)
            *completion = result;

        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus SimulatedDfuProcess::end()
    {
        if (phase == Phase::running)
            return TSTATUS_FAILED;

        phase = Phase::idle;
        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus SimulatedDfuProcess::unload()
    {
        if (phase == Phase::running)
            return TSTATUS_FAILED;

        if (phase == Phase::failed)
            phase = Phase::idle;

        image.clear();
        loaded = false;
        return TSTATUS_SUCCESS;
    }
}
