// The real TAVRAControlSD started by the fake Stream Deck host, bound through the real device server to a
// simulated TAVRA:
//  - p50/p99 of a mute key pressed at the host (keyDown and keyUp sent) until the device holds the new
//    mute (SET CUR, read back from the simulated driver); goal p99 <= 20 ms;
//  - the plug-in at rest with its key placed: its processor time over a window, beside a thread of this
//    program that wakes every 5 ms (the floor) over the same window; goal at most 0.2x the floor.
// It exits with 1 when a goal is missed or samples are lost. --quick: 10 presses, 1 s at rest, no figure
// judged.
//
//   scripts/with-test-network.sh build/bin/streamdeck_plugin_bench [presses, default 200] [idle seconds, default 10] [--quick]

#include "bench/BenchFloorThread.h"
#include "bench/BenchSupport.h"
#include "tests/support/e2e/WholeSystemRun.h"
#include "tests/support/streamdeck/FakeStreamDeckHost.h"

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace tavra::bench;
using tavra::test::pumpMessagesUntil;

namespace
{
    struct Counters
    {
        double cpuNs = 0.0;         // time on a processor (schedstat), to the nanosecond
        long long wakeups = 0;      // voluntary + nonvoluntary context switches
    };

    Counters readTask (const juce::File& task)
    {
        Counters counters;
        counters.cpuNs = task.getChildFile ("schedstat").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
        juce::StringArray lines;
        lines.addLines (task.getChildFile ("status").loadFileAsString());

        for (const auto& line : lines)
            if (line.startsWith ("voluntary_ctxt_switches:") || line.startsWith ("nonvoluntary_ctxt_switches:"))
                counters.wakeups += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        return counters;
    }

    /** Each thread of a process by its name and id (threads that ended are not counted: the plug-in at
        rest starts none).
    */
    std::map<juce::String, Counters> readThreads (int pid)
    {
        std::map<juce::String, Counters> threads;

        for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
            threads[task.getChildFile ("comm").loadFileAsString().trim() + " " + task.getFileName()] = readTask (task);

        return threads;
    }

    Counters total (const std::map<juce::String, Counters>& threads)
    {
        Counters sum;

        for (const auto& [name, counters] : threads)
        {
            sum.cpuNs += counters.cpuNs;
            sum.wakeups += counters.wakeups;
        }

        return sum;
    }

    /** The floor thread's counters. */
    Counters readFloor (const FloorThread& floor)
    {
        return readTask (juce::File ("/proc/self/task/" + juce::String (floor.getTid())));
    }

    juce::String pluginLog (const tavra::test::TemporaryFolder& config)
    {
        juce::File newest;

        for (const auto& file : config.getChildFile ("com.maronel.maronel-plugin").findChildFiles (juce::File::findFiles, false, "TavraSDPlgn_Log_2*.txt"))
            if (newest == juce::File() || file.getFileName() > newest.getFileName())
                newest = file;

        return newest.existsAsFile() ? newest.loadFileAsString() : juce::String();
    }
}

int main (int argc, char* argv[])
{
    constexpr double pressIntervalMs = 150.0;
    const Arguments arguments (argc, argv);
    const int presses = arguments.count (1, 200, 10, 10);
    const int idleSeconds = arguments.count (2, 10, 1);
    const int settleMs = arguments.pick (2000, 500);

    juce::ScopedJuceInitialiser_GUI juce;
    ScopedQuietLog quiet;
    Goals goals (arguments);

    tavra::test::WholeSystemRun run;
    tavra::test::FakeStreamDeckHost host;
    tavra::test::TemporaryFolder pluginConfig;

    if (! run.startServer() || ! run.plugTavra())
    {
        std::fprintf (stderr, "the device server or the simulated TAVRA did not start\n%s\n", run.serverLog().toRawUTF8());
        return 1;
    }

    auto plugin = host.startPlugin (TAVRA_STREAMDECK_PROGRAM, run.environment (pluginConfig));

    if (! host.waitForRegistration() || ! pumpMessagesUntil ([&] { return pluginLog (pluginConfig).contains ("Device added: "); }))
    {
        std::fprintf (stderr, "the plug-in did not register or bind the TAVRA\n%s\n", pluginLog (pluginConfig).toRawUTF8());
        return 1;
    }

    const juce::String key ("MUTEKEY0001");
    auto* settings = new juce::DynamicObject();
    settings->setProperty ("item", "1");
    host.place (key, "com.maronel.tavra.mute", juce::var (settings));
    host.sendEvent ("willAppear", key);

    if (! host.waitForOperations ("setState", 1, key))
    {
        std::fprintf (stderr, "the mute key was never drawn\n");
        return 1;
    }

    const auto control = "get " + run.tavra + " 15 1 0";
    auto deviceMute = [&] { return juce::String (run.simulator.execute (control).text).trim(); };

    std::printf ("TAVRAControlSD with the device server and a simulated TAVRA\n");

    // Key press at the host -> SET CUR at the device.
    {
        std::vector<double> times;

        // A hand presses a key a few times a second at most; the mirror sends a parameter at most once
        // per 50 ms, so faster presses would wait for that.
        auto next = nowMs();

        for (int i = 0; i < presses; ++i)
        {
            next += pressIntervalMs;
            pumpMessagesUntil ([&] { return nowMs() >= next; }, pressIntervalMs + 1000);
            const auto before = deviceMute();
            const auto statesBefore = host.operations ("setState", key).size();
            const auto start = nowMs();
            host.sendEvent ("keyDown", key);
            host.sendEvent ("keyUp", key);

            if (! pumpMessagesUntil ([&] { return deviceMute() != before; }, 5000))
                break;

            times.push_back (nowMs() - start);

            // The key shows the new state before the next press.
            if (! host.waitForOperations ("setState", statesBefore + 1, key, 5000))
                break;
        }

        printSpread ("  key press -> SET CUR at the device:", times, (size_t) presses);
        goals.atMost ("key press -> SET CUR, p99", percentileOf (times, 0.99, (size_t) presses), 20.0, "ms");
    }

    // At rest: the plug-in beside the floor over the same window.
    {
        FloorThread floor;
        std::this_thread::sleep_for (std::chrono::milliseconds (settleMs));
        const auto threadsBefore = readThreads (plugin.getProcessId());
        const auto floorBefore = readFloor (floor);
        const auto start = nowMs();
        std::this_thread::sleep_for (std::chrono::seconds (idleSeconds));
        const auto seconds = (nowMs() - start) / 1000.0;
        const auto threadsAfter = readThreads (plugin.getProcessId());
        const auto pluginBefore = total (threadsBefore), pluginAfter = total (threadsAfter);
        const auto floorAfter = readFloor (floor);

        const auto pluginNs = pluginAfter.cpuNs - pluginBefore.cpuNs, floorNs = floorAfter.cpuNs - floorBefore.cpuNs;
        const auto ratio = floorNs > 0.0 ? pluginNs / floorNs : noFigure;
        std::printf ("  at rest (%.1f s): plug-in %.4f %% of one core, %.1f wake-ups/s; floor %.4f %%, %.1f wake-ups/s; plug-in / floor %.3fx\n",
                     seconds, 100.0 * pluginNs / 1e9 / seconds, (double) (pluginAfter.wakeups - pluginBefore.wakeups) / seconds,
                     100.0 * floorNs / 1e9 / seconds, (double) (floorAfter.wakeups - floorBefore.wakeups) / seconds, ratio);
        for (const auto& [name, after] : threadsAfter)
            if (const auto before = threadsBefore.find (name); before != threadsBefore.end() && after.wakeups > before->second.wakeups)
                std::printf ("    %-32s %7.4f %% of one core, %6.1f wake-ups/s\n", name.toRawUTF8(),
                             100.0 * (after.cpuNs - before->second.cpuNs) / 1e9 / seconds,
                             (double) (after.wakeups - before->second.wakeups) / seconds);

        goals.expect (pluginAfter.cpuNs > 0.0, "the plug-in's threads could be read");
        goals.atMost ("plug-in at rest / floor", ratio, 0.2, "x");
    }

    host.closeConnection();
    goals.expect (plugin.waitForExit() == 0, "the plug-in ended with 0 when the host closed");
    return goals.exitCode();
}
