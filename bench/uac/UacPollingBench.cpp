// Prints what one polling tick and one GET/SET CUR and GET MEM through the driver binding cost (p50
// and p99 per call), and the processor share and wake-ups of the 5 ms polling with one simulated
// TAVRA connected, beside the floor this machine sets: a bare thread that wakes every 5 ms and does
// nothing, measured in the same run. The idle process (device connected, polling stopped) is
// measured first and taken off both, so the figures are what the polling and the bare wake-up add.
//
// The message loop runs undisturbed for the whole measurement (runDispatchLoop, woken only by what
// is posted to it); a separate thread starts and stops each stretch. It exits with 1 when the polling
// took fewer than 90 % of its ticks. --quick: 10 x 50 calls each, stretches of 1 s.
//
//   uac_polling_bench [seconds per stretch, default 10] [--quick]

#include "bench/BenchSimulatedDevice.h"
#include "bench/BenchSupport.h"
#include "device_server/usb/uac/PollingTimer.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "device_server/usb/uac/UsbAudioDevice.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <thread>

using namespace UacLib;

namespace
{
    using tavra::bench::LoadMeter;

    /** Wakes every 5 ms and does nothing: what any 5 ms wake-up costs on this machine. */
    class BareWakeupThread : public juce::Thread
    {
    public:
        BareWakeupThread() : juce::Thread ("bare 5 ms wake-up") {}

        void run() override
        {
            while (! threadShouldExit())
                wait (PollingTimer::intervalMs);
        }
    };

    /** Runs the function on the message thread and waits until it has run. */
    void onMessageThread (std::function<void()> function)
    {
        juce::WaitableEvent done;
        juce::MessageManager::callAsync ([&] { function(); done.signal(); });
        done.wait();
    }

    LoadMeter::Load measureFor (int seconds)
    {
        const LoadMeter meter;
        std::this_thread::sleep_for (std::chrono::seconds (seconds));
        return meter.read();
    }
}

int main (int argc, char** argv)
{
    const tavra::bench::Arguments arguments (argc, argv);
    const int seconds = arguments.count (1, 10, 1, 1, 600);
    const int batches = arguments.pick (100, 10), callsPerBatch = arguments.pick (200, 50);
    juce::ScopedJuceInitialiser_GUI juce;

    tavra::bench::ScopedQuietLog quiet;
    tavra::bench::Goals goals (arguments);

    // The simulator keeps a bounded log of every request; the figures include that bookkeeping.
    {
        tavra::test::SimulatedUsbAudio simulator;
        auto* handle = tavra::bench::plugSimulatedDevice (simulator, "tavra", "USB\\SIM\\BENCH");

        if (handle == nullptr)
            return 1;

        UsbAudioDevice audio (handle);
        auto& outputs = *audio.findUnit (15);
        UacStateSynchroniser synchroniser (*audio.findExtensionUnitsByCode (0).front(), 13);
        synchroniser.addHandler (15, 0, {}, [] (UacUnitControlId) {});

        PollingTimer timer;
        synchroniser.attachTo (timer);
        auto* clock = audio.getClockSource (0);
        timer.addListener (clock);
        timer.stop();

        int32_t value = 0;
        const auto get = tavra::bench::timePerCall (batches, callsPerBatch, 1000.0, [&] { outputs.getCur32 (2, 1, value); });
        const auto set = tavra::bench::timePerCall (batches, callsPerBatch, 1000.0, [&] { outputs.setCur32 (2, 1, -256); });
        const auto memory = tavra::bench::timePerCall (batches, callsPerBatch, 1000.0, [&] { uint8_t levels[32]; outputs.getMem (0, levels, sizeof (levels)); });
        const auto tick = tavra::bench::timePerCall (batches, callsPerBatch, 1000.0, [&] { timer.timerCallback(); });

        std::printf ("Per call through the driver binding (%d x %d calls):\n", batches, callsPerBatch);
        std::printf ("  GET CUR 4 bytes                    p50 %8.2f us  p99 %8.2f us\n", get.p50, get.p99);
        std::printf ("  SET CUR 4 bytes                    p50 %8.2f us  p99 %8.2f us\n", set.p50, set.p99);
        std::printf ("  GET MEM 32 bytes (meter bank)      p50 %8.2f us  p99 %8.2f us\n", memory.p50, memory.p99);
        std::printf ("  polling tick (queue read, clock every 2nd tick) p50 %8.2f us  p99 %8.2f us\n", tick.p50, tick.p99);

        LoadMeter::Load idle, floor, polling;
        double ticksPerSecond = 0.0, wakesPerSecond = 0.0;

        tavra::bench::runMessageLoopWhile ([&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (500)); // the loop settles
            idle = measureFor (juce::jmin (seconds, 5));

            {
                BareWakeupThread bare;
                bare.startThread();
                floor = measureFor (seconds);
                bare.stopThread (1000);
            }

            const auto ticksBefore = timer.getThreadTickCount();
            const auto wakesBefore = timer.getWakeCount();
            const auto wallBefore = tavra::bench::nowMs();
            onMessageThread ([&] { timer.start(); });
            polling = measureFor (seconds);
            onMessageThread ([&] { timer.stop(); });
            const auto wall = tavra::bench::nowMs() - wallBefore;
            ticksPerSecond = (timer.getThreadTickCount() - ticksBefore) * 1000.0 / wall;
            wakesPerSecond = (timer.getWakeCount() - wakesBefore) * 1000.0 / wall;
        });

        const auto floorShare = floor.percentOfCore - idle.percentOfCore;
        const auto pollingShare = polling.percentOfCore - idle.percentOfCore;

        std::printf ("Processor share and wake-ups per second, %d s each (one TAVRA connected):\n", seconds);
        std::printf ("  idle process (polling stopped)     %6.2f %% of a core  %7.1f wake-ups/s\n", idle.percentOfCore, idle.wakeupsPerSecond);
        std::printf ("  bare thread waking every %d ms      +%5.2f %% of a core  %7.1f wake-ups/s  (the floor)\n",
                     PollingTimer::intervalMs, floorShare, floor.wakeupsPerSecond - idle.wakeupsPerSecond);
        std::printf ("  %d ms polling (%.0f ticks/s)        +%5.2f %% of a core  %7.1f wake-ups/s  | polling/floor %5.2fx\n",
                     PollingTimer::intervalMs, ticksPerSecond, pollingShare, polling.wakeupsPerSecond - idle.wakeupsPerSecond,
                     floorShare > 0.0 ? pollingShare / floorShare : 0.0);
        std::printf ("  message-thread wake-ups of the polling (clock read on the timer's thread) %7.1f /s\n", wakesPerSecond);

        // Ticks the timer's thread missed are samples of the polling's cost that were never taken.
        goals.expectSamples ((size_t) std::lround (ticksPerSecond * seconds), (size_t) (0.9 * seconds * 1000 / PollingTimer::intervalMs),
                             "polling ticks (at least 90 % of those due)");
        timer.removeListener (clock);
    } // unplugs the device and waits until the device list has let it go

    return goals.exitCode();
}
