// Prints what each part of a polling tick costs (p50 and p99 per call): the driver's own call for the
// change queue, that read as a unit's GET CUR (its request built, the device's lock), the synchroniser's
// read of one record, a whole tick on the message thread; and one GET/SET CUR and GET MEM through the
// driver binding. Then the processor time and wake-ups of this process with the 5 ms polling of one
// simulated TAVRA (its change queue, as the device server polls it: the server's models read the clocks
// on the device's change records), beside the floor this machine sets: a bare thread of the process that
// wakes every 5 ms and does nothing, running through the same stretch (and left out of the process's
// figures), over 5 stretches one after another. The process with the polling stopped is measured first,
// beside the floor too, then a second floor thread (how far two threads doing the same nothing differ on
// this machine) and the timer's thread alone, reading nothing. Goals: a tick allocates nothing (counted on
// the message thread's ticks); the polling thread's wake-ups at most its 200 a second and 20 more, the
// process's other threads' at most 5 a second; its processor time at most 1.5x a floor process's (the same
// loop in a process of its own) over the floor (bench/BenchIdleGoals.h). "--burners n" runs n processes
// that keep a processor busy each beside it all.
//
// The message loop runs undisturbed for the whole measurement (runDispatchLoop, woken only by what
// is posted to it); a separate thread starts and stops each stretch. It exits with 1 when a goal is
// missed, samples were lost or the polling took fewer than 90 % of its ticks. --quick: 10 x 50 calls
// each, stretches of 1 s, no figure judged.
//
// Measured (2026-12-25, a shared machine at load ~1-3 quiet, ~20 beside 16 burners): see
// docs/benchmarks.md.
//
//   uac_polling_bench [seconds per stretch, default 10] [--burners n] [--quick]

#include "bench/BenchCpuBurners.h"
#include "bench/BenchFloorThread.h"
#include "bench/BenchIdleBudgets.h"
#include "bench/BenchIdleGoals.h"
#include "bench/BenchLoadBesideFloor.h"
#include "bench/BenchSimulatedDevice.h"
#include "bench/BenchSupport.h"
#include "device_server/usb/uac/PollingTimer.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "device_server/usb/uac/UsbAudioDevice.h"
#include "tests/support/CountedAllocations.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <thread>

using namespace UacLib;

namespace
{
    using tavra::bench::LoadBesideFloor;

    /** Runs the function on the message thread and waits until it has run. */
    void onMessageThread (std::function<void()> function)
    {
        juce::WaitableEvent done;
        juce::MessageManager::callAsync ([&] { function(); done.signal(); });
        done.wait();
    }
}

int main (int argc, char** argv)
{
    const tavra::bench::Arguments arguments (argc, argv, { "seconds-per-stretch" }, true);
    const int seconds = arguments.count (1, 10, 1, 1, 600);
    const int batches = arguments.pick (100, 10), callsPerBatch = arguments.pick (200, 50);
    const tavra::bench::CpuBurners burners (arguments.burners());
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
        timer.stop();

        auto& queueUnit = *audio.findExtensionUnitsByCode (0).front();
        const auto& driver = simulator.getDriver();
        const auto driverHandle = handle->getDevice().getDriverHandle();
        uint8_t record[4] {};
        uint32_t transferred = 0;

        int32_t value = 0;
        const auto driverCall = tavra::bench::timePerCall (batches, callsPerBatch, 1000.0, [&]
        {
            driver.audioControlRequestGet (driverHandle, queueUnit.getId(), 1, 13, 0, record, sizeof (record), transferred, 1000);
        });
        const auto unitRead = tavra::bench::timePerCall (batches, callsPerBatch, 1000.0, [&] { queueUnit.getCurBytes (13, 0, record, sizeof (record)); });
        const auto recordRead = tavra::bench::timePerCall (batches, callsPerBatch, 1000.0, [&] { (void) synchroniser.readRecord(); });
        const auto tick = tavra::bench::timePerCall (batches, callsPerBatch, 1000.0, [&] { timer.timerCallback(); });
        const auto ticksCounted = batches * callsPerBatch;

        // The simulated device's request log allocates until it has gone round once (its slots then keep
        // their room): what is counted after it is the tick's own.
        for (int i = 0; i < 10500; ++i)
            timer.timerCallback();

        const auto allocated = tavra::test::allocations::madeBy ([&] { for (int i = 0; i < ticksCounted; ++i) timer.timerCallback(); });
        const auto get = tavra::bench::timePerCall (batches, callsPerBatch, 1000.0, [&] { outputs.getCur32 (2, 1, value); });
        const auto set = tavra::bench::timePerCall (batches, callsPerBatch, 1000.0, [&] { outputs.setCur32 (2, 1, -256); });
        const auto memory = tavra::bench::timePerCall (batches, callsPerBatch, 1000.0, [&] { uint8_t levels[32]; outputs.getMem (0, levels, sizeof (levels)); });

        using tavra::bench::formatFigure;
        const auto printPerCall = [] (const char* what, tavra::bench::Spread spread)
        {
            std::printf ("  %-34s p50 %8s us  p99 %8s us\n", what, formatFigure (spread.p50).c_str(), formatFigure (spread.p99).c_str());
        };

        std::printf ("A polling tick with the change queue empty, part by part (%d x %d calls):\n", batches, callsPerBatch);
        printPerCall ("the driver's call for the queue", driverCall);
        printPerCall ("+ a unit's GET CUR (request, lock)", unitRead);
        printPerCall ("+ the synchroniser's record read", recordRead);
        printPerCall ("a whole tick on the message thread", tick);
        std::printf ("  allocations of %s ticks: %s\n", formatFigure (ticksCounted).c_str(), formatFigure ((double) allocated).c_str());
        std::printf ("Per call through the driver binding:\n");
        printPerCall ("GET CUR 4 bytes", get);
        printPerCall ("SET CUR 4 bytes", set);
        printPerCall ("GET MEM 32 bytes (meter bank)", memory);

        // The floor runs through both stretches: with the polling stopped (what the rest of the process
        // costs), then with it running; each beside the floor over that same stretch.
        const tavra::bench::FloorThread floor;
        const tavra::bench::FloorProcess floorProcess (floor);
        LoadBesideFloor::Stretch idle;
        LoadBesideFloor::Stretches secondFloor, bareTimer, polling;
        PollingTimer bare;
        bare.stop();
        double ticksPerSecond = 0.0, wakesPerSecond = 0.0;

        tavra::bench::runMessageLoopWhile ([&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (500)); // the loop settles
            idle = LoadBesideFloor::measure (floor, { (int) ::getpid() }, juce::jmin (seconds, 5));

            // A second floor thread beside the floor: how far two threads doing the same nothing differ here.
            {
                const tavra::bench::FloorThread another;
                secondFloor = LoadBesideFloor::measureStretches (floor, { (int) ::getpid() }, seconds);
            }

            // The timer's thread alone, reading nothing: what its 5 ms wake-up costs beside the floor's.
            onMessageThread ([&] { bare.start(); });
            bareTimer = LoadBesideFloor::measureStretches (floor, { (int) ::getpid() }, seconds);
            onMessageThread ([&] { bare.stop(); });

            const auto ticksBefore = timer.getThreadTickCount();
            const auto wakesBefore = timer.getWakeCount();
            const auto wallBefore = tavra::bench::nowMs();
            onMessageThread ([&] { timer.start(); });
            polling = LoadBesideFloor::measureStretches (floor, { (int) ::getpid() }, seconds, &floorProcess);
            onMessageThread ([&] { timer.stop(); });
            const auto wall = tavra::bench::nowMs() - wallBefore;
            ticksPerSecond = (timer.getThreadTickCount() - ticksBefore) * 1000.0 / wall;
            wakesPerSecond = (timer.getWakeCount() - wakesBefore) * 1000.0 / wall;
        });

        std::printf ("This process beside a thread waking every %d ms (the floor), over the same stretch (one TAVRA connected):\n",
                     PollingTimer::intervalMs);
        std::printf ("  polling stopped, %s s: the process %s; %s\n", formatFigure (idle.seconds).c_str(), idle.describe (0).c_str(),
                     idle.describeFloor().c_str());
        std::printf ("  a second floor thread, %s s: the process %s\n", formatFigure (secondFloor.seconds()).c_str(), secondFloor.describe (0).c_str());
        std::printf ("  the timer's thread alone (no queue read), %s s: the process %s; %s\n", formatFigure (bareTimer.seconds()).c_str(),
                     bareTimer.describe (0).c_str(), bareTimer.describeFloor().c_str());
        std::printf ("  %d ms polling (%s ticks/s), %s s: the process %s; %s\n  %s\n", PollingTimer::intervalMs, formatFigure (ticksPerSecond).c_str(),
                     formatFigure (polling.seconds()).c_str(), polling.describe (0).c_str(), polling.describeFloor().c_str(),
                     polling.describeFloorProcess().c_str());
        std::printf ("  message-thread wake-ups of the polling %7s/s\n", formatFigure (wakesPerSecond).c_str());
        idle.printLost();
        secondFloor.printLost();
        bareTimer.printLost();
        polling.printLost();

        goals.expectSamples (idle.samplesTaken, idle.samplesPlanned, "samples with the polling stopped");
        goals.atMost ("allocations per polling tick", (double) allocated / ticksCounted, 0.0, "");

        // Its threads: the polling's, and the message loop woken only to start and stop it.
        const tavra::bench::WakeupBudget budget { tavra::bench::budgets::pollingOfOneDevice(),
                                                  { "every other thread", { tavra::bench::WakeupAllowance::otherThreads }, 0.0, 0.0, 5.0,
                                                    "the message loop, woken to start and stop the polling" } };
        tavra::bench::judgeWakeups (goals, "the process with its 5 ms polling", polling, 0, budget);
        tavra::bench::judgeRatioToFloor (goals, "the process with its 5 ms polling", polling, 0);

        // Ticks the timer's thread missed are samples of the polling's cost that were never taken.
        const auto stretchSeconds = seconds * LoadBesideFloor::stretchesJudged;
        goals.expectSamples ((size_t) std::lround (ticksPerSecond * stretchSeconds),
                             (size_t) (0.9 * stretchSeconds * 1000 / PollingTimer::intervalMs), "polling ticks (at least 90 % of those due)");
    } // unplugs the device and waits until the device list has let it go

    return goals.exitCode();
}
