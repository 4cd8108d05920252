#pragma once

// Levels that keep changing at a simulated device, for the benchmarks whose clients receive meters: a
// client drops a frame that repeats the last one, and a server need not send it, so only moving levels
// show the rate at which meters are read and sent.

#include "platform/usbaudio_sim/UsbAudioSimControl.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace tavra::bench
{
    /** Writes a new level into the first meter bank (entity 14, 16 meters) of a simulated TAVRA every
        10 ms, from a thread of its own, until it is destroyed: faster than any read, so that every read
        finds levels it has not sent.
    */
    class MovingMeters
    {
    public:
        MovingMeters (const std::string& simulatorSocket, const std::string& device)
            : control (usbaudiosim::Control::overSocket (simulatorSocket)), thread ([this, device] { run (device); })
        {
        }

        ~MovingMeters()
        {
            stopping = true;
            thread.join();
        }

        /** Writes the simulated driver took; each changed every level. */
        int getWrites() const noexcept      { return writes.load(); }
        int getFailures() const noexcept    { return failures.load(); }

    private:
        void run (const std::string& device)
        {
            auto next = std::chrono::steady_clock::now();

            for (int frame = 0; ! stopping; ++frame)
            {
                // One 16-bit level, little endian, for each meter: a ramp that never repeats within 65536 frames.
                const auto level = (unsigned) (1000 + (frame * 37) % 60000);
                std::string hex;

                for (int meter = 0; meter < 16; ++meter)
                    hex += hexByte (level & 0xff) + hexByte ((level >> 8) & 0xff);

                (control.execute ("set-mem " + device + " 14 0 " + hex).ok ? writes : failures)++;
                next += std::chrono::milliseconds (10);
                std::this_thread::sleep_until (next);
            }
        }

        static std::string hexByte (unsigned value)
        {
            const char* digits = "0123456789abcdef";
            return { digits[(value >> 4) & 15], digits[value & 15] };
        }

        const usbaudiosim::Control control;
        std::atomic<bool> stopping { false };
        std::atomic<int> writes { 0 }, failures { 0 };
        std::thread thread;
    };
}
