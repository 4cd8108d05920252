// Prints what one polling tick and one GET/SET CUR through the driver binding cost, and the CPU
// the 5 ms polling takes with one simulated TAVRA connected.
//
//   uac_polling_bench [seconds of polling, default 10]

#include "bench/BenchSimulatedDevice.h"
#include "bench/BenchSupport.h"
#include "device_server/usb/uac/PollingTimer.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "device_server/usb/uac/UsbAudioDevice.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <juce_events/juce_events.h>

#include <sys/resource.h>

#include <cstdio>

using namespace UacLib;

namespace
{
    double cpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6
             + (double) usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    }

    using tavra::bench::nowMs;

    template <typename Function>
    double microsecondsPerCall (int calls, Function&& function)
    {
        const auto start = nowMs();

        for (int i = 0; i < calls; ++i)
            function();

        return (nowMs() - start) * 1000.0 / calls;
    }
}

int main (int argc, char** argv)
{
    const int seconds = argc > 1 ? juce::jlimit (1, 600, juce::String (argv[1]).getIntValue()) : 10;
    juce::ScopedJuceInitialiser_GUI juce;

    tavra::bench::ScopedQuietLog quiet;

    // The simulator keeps a bounded log of every request; the figures include that bookkeeping.
    {
        tavra::test::SimulatedUsbAudio simulator;
        auto* handle = tavra::bench::plugSimulatedDevice (simulator, "tavra", "USB\\SIM\\BENCH");

        if (handle == nullptr)
            return 1;

        UsbAudioDevice audio (handle);
        auto& system = *audio.findExtensionUnitsByCode (0).front();
        auto& outputs = *audio.findUnit (15);
        UacStateSynchroniser synchroniser (system, 13);
        synchroniser.addHandler (15, 0, {}, [] (UacUnitControlId) {});

        PollingTimer timer;
        timer.setPollCallback ([&] { synchroniser.poll(); });
        auto* clock = audio.getClockSource (0);
        timer.addListener (clock);
        timer.stop();

        const int calls = 20000;
        int32_t value = 0;
        const auto get = microsecondsPerCall (calls, [&] { outputs.getCur32 (2, 1, value); });
        const auto set = microsecondsPerCall (calls, [&] { outputs.setCur32 (2, 1, -256); });
        const auto memory = microsecondsPerCall (calls, [&] { uint8_t levels[32]; outputs.getMem (0, levels, sizeof (levels)); });
        const auto tick = microsecondsPerCall (calls, [&] { timer.timerCallback(); });

        std::printf ("GET CUR 4 bytes through the binding:   %8.2f us\n", get);
        std::printf ("SET CUR 4 bytes through the binding:   %8.2f us\n", set);
        std::printf ("GET MEM 32 bytes (meter bank):         %8.2f us\n", memory);
        std::printf ("polling tick (queue read + clock poll every 2nd tick): %8.2f us\n", tick);

        // The same message loop without the timer: what the process costs anyway (the enumeration
        // thread's event wait, the simulator's control socket).
        const auto idleCpuBefore = cpuSeconds();
        const auto idleWallBefore = nowMs();
        tavra::bench::pumpMessagesFor (juce::jmin (seconds, 3) * 1000);
        const auto idlePercent = 100.0 * (cpuSeconds() - idleCpuBefore) / ((nowMs() - idleWallBefore) / 1000.0);

        const auto ticksBefore = timer.getTickCount();
        const auto cpuBefore = cpuSeconds();
        const auto wallBefore = nowMs();
        timer.start();
        tavra::bench::pumpMessagesFor (seconds * 1000);
        timer.stop();
        const auto wall = (nowMs() - wallBefore) / 1000.0;
        const auto cpu = cpuSeconds() - cpuBefore;
        const auto ticks = timer.getTickCount() - ticksBefore;

        std::printf ("polling for %.1f s: %u ticks (%.0f per second), CPU %.2f s = %.1f %% of one core\n",
                     wall, (unsigned) ticks, ticks / wall, cpu, 100.0 * cpu / wall);
        std::printf ("the same process without polling: %.1f %% of one core\n", idlePercent);
        timer.removeListener (clock);
    } // unplugs the device and waits until the device list has let it go

    return 0;
}
