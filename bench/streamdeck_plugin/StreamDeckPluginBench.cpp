// The real TAVRAControlSD started by the fake Stream Deck host, bound through the real device server to a
// simulated TAVRA:
//  - p50/p99 of a mute key pressed at the host (keyDown and keyUp sent) until the device holds the new
//    mute (SET CUR, read back from the simulated driver); goal p99 <= 10 ms;
//  - p50/p99 of a front-panel change at the device until the host has it: the master's mute until the
//    mute key's state, the DSP router's source until both pictures of an input-source key that names the
//    source, each a hand's press apart (goal p99 <= 10 ms each), and the master volume until the volume
//    dial's feedback, a quarter of a second apart so that each finds the dial still (goal p99 <= 15 ms);
//  - the plug-in at rest with its keys and dial placed: its processor time over a stretch, beside a thread
//    of this program that wakes every 5 ms (the floor) over the same stretch; goal at most 0.2x the floor.
//  - the plug-in at rest 5 s after a dial turn: the wake-ups of each of its threads; goal at most 1 a second.
//  - a host's floods of 100 000 keys, each sent at once, the keys of one flood coming ("willAppear", each
//    its own context) and then going ("willDisappear") in the next, until a hand's presses of the mute key
//    (one every 150 ms) timed during them reach the presses asked for: the plug-in's peak memory (goal
//    under 64 MB), and each press until its "setState" comes, during the floods (goal p99 <= 50 ms) and
//    after them (goal p99 <= 10 ms).
// It exits with 1 when a goal is missed or samples are lost. --quick: 10 presses, 1 s at rest, no figure
// judged.
//
//   scripts/with-test-network.sh build/bin/streamdeck_plugin_bench [presses, default 200] [idle seconds, default 10] [--quick]

#include "bench/BenchFloorThread.h"
#include "bench/BenchIdleBudgets.h"
#include "bench/BenchIdleGoals.h"
#include "bench/BenchLoadBesideFloor.h"
#include "bench/BenchSupport.h"
#include "tests/support/e2e/WholeSystemRun.h"
#include "tests/support/streamdeck/FakeStreamDeckHost.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace tavra::bench;
using tavra::test::pumpMessagesUntil;

namespace
{
    juce::String pluginLog (const tavra::test::TemporaryFolder& config)
    {
        juce::File newest;

        for (const auto& file : config.getChildFile ("com.maronel.maronel-plugin").findChildFiles (juce::File::findFiles, false, "TavraSDPlgn_Log_2*.txt"))
            if (newest == juce::File() || file.getFileName() > newest.getFileName())
                newest = file;

        return newest.existsAsFile() ? newest.loadFileAsString() : juce::String();
    }

    juce::var settings (std::initializer_list<std::pair<const char*, const char*>> members)
    {
        auto* object = new juce::DynamicObject();

        for (const auto& [name, value] : members)
            object->setProperty (name, value);

        return juce::var (object);
    }

    /** Milliseconds from each of `samples` changes (`change (i)`, `intervalMs` apart, as a hand or a front
        panel makes them) until `arrived` holds; it stops at one that never arrives.
    */
    std::vector<double> timeChanges (int samples, double intervalMs, const std::function<void (int)>& change,
                                     const std::function<bool()>& arrived)
    {
        std::vector<double> times;
        auto next = nowMs();

        for (int i = 0; i < samples; ++i)
        {
            next += intervalMs;
            pumpMessagesUntil ([&] { return nowMs() >= next; }, (int) intervalMs + 1000);
            const auto start = nowMs();
            change (i);

            if (! pumpMessagesUntil (arrived, 5000))
                break;

            times.push_back (nowMs() - start);
        }

        return times;
    }

    /** A dial turned both ways (its picture pacing and its settling run timers), then 5 s of rest: each of
        the plug-in's threads wakes at most once a second over the stretch that follows, whatever ran before.
    */
    void judgeRestAfterADialTurn (Goals& goals, tavra::test::FakeStreamDeckHost& host, const juce::String& dial, int pluginPid, int seconds)
    {
        for (const auto ticks : { 1, -1 })
        {
            auto turn = std::make_unique<juce::DynamicObject>();
            turn->setProperty ("ticks", ticks);
            turn->setProperty ("pressed", false);
            const auto before = host.operations ("setFeedback", dial).size();
            host.sendEvent ("dialRotate", dial, juce::var (turn.release()));
            goals.expect (host.waitForOperations ("setFeedback", before + 1, dial, 5000), "the turned dial showed its value");
        }

        std::this_thread::sleep_for (std::chrono::seconds (5));
        const FloorThread floor;
        const auto m = LoadBesideFloor::measure (floor, { pluginPid }, seconds);
        m.printLost();
        goals.expectSamples (m.samplesTaken, m.samplesPlanned, "the plug-in's threads at rest after a dial turn");

        if (m.processes.empty())
            return;

        double busiest = 0.0;
        std::string busiestName = "none";

        for (const auto& thread : m.processes.front().threads)
        {
            const auto perSecond = m.seconds > 0.0 ? (double) thread.wakeups / m.seconds : 0.0;

            if (perSecond >= busiest)
                busiest = perSecond, busiestName = thread.name;
        }

        std::printf ("  at rest (%s s) 5 s after a dial turn: the most wakeful thread \"%s\" %s\n", formatFigure (m.seconds).c_str(),
                     busiestName.c_str(), formatFigure (busiest, "/s").c_str());
        goals.atMost ("plug-in at rest after a dial turn: wake-ups of its most wakeful thread", busiest, 1.0, "/s");
    }
}

int main (int argc, char* argv[])
{
    // A hand presses a key a few times a second at most.
    constexpr double pressIntervalMs = 150.0;
    const Arguments arguments (argc, argv, { "presses", "idle-seconds" });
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

    // Started in its package's folder, as OpenDeck starts it: the dial's pictures come from there.
    host.usePackage (juce::File (TAVRA_STREAMDECK_BUILT_PACKAGE_DIR));
    auto plugin = host.startPlugin (TAVRA_STREAMDECK_PROGRAM, run.environment (pluginConfig));

    if (! host.waitForRegistration() || ! pumpMessagesUntil ([&] { return pluginLog (pluginConfig).contains ("Device added: "); }))
    {
        std::fprintf (stderr, "the plug-in did not register or bind the TAVRA\n%s\n", pluginLog (pluginConfig).toRawUTF8());
        return 1;
    }

    // The master's mute key, an input-source key that steps through the sources (its picture names the
    // source) and the master volume on a dial.
    const juce::String muteKey ("MUTEKEY0001"), sourceKey ("SOURCEKEY001"), volumeDial ("VOLUMEDIAL01");
    host.place (muteKey, "com.maronel.tavra.mute", settings ({ { "item", "1" } }));
    host.place (sourceKey, "com.maronel.tavra.input-source", settings ({ { "action", "step" }, { "step", "1" } }));
    host.place (volumeDial, "com.maronel.tavra.volume", settings ({ { "item", "1" } }));

    for (const auto& context : { muteKey, sourceKey, volumeDial })
        host.sendEvent ("willAppear", context);

    if (! host.waitForOperations ("setState", 1, muteKey) || ! host.waitForOperations ("setImage", 1, sourceKey)
         || ! host.waitForOperations ("setFeedback", 1, volumeDial))
    {
        std::fprintf (stderr, "the keys and the dial were never drawn\n");
        return 1;
    }

    const auto control = "get " + run.tavra + " 15 1 0";
    auto deviceMute = [&] { return juce::String (run.simulator.execute (control).text).trim(); };
    const auto count = [&] (const char* operation, const juce::String& context) { return host.operations (operation, context).size(); };
    const auto lastState = [&]
    {
        const auto states = host.operations ("setState", muteKey);
        return states.empty() ? -1 : (int) states.back()["payload"]["state"];
    };

    std::printf ("TAVRAControlSD with the device server and a simulated TAVRA\n");

    // Key press at the host -> SET CUR at the device. A hand presses a key a few times a second at most.
    {
        juce::String before;
        const auto times = timeChanges (presses, pressIntervalMs, [&] (int i)
        {
            // The key shows the last press's state before the next.
            if (i > 0)
                host.waitForOperations ("setState", 1, muteKey, 5000);

            host.clearReceived();
            before = deviceMute();
            host.sendEvent ("keyDown", muteKey);
            host.sendEvent ("keyUp", muteKey);
        }, [&] { return deviceMute() != before; });

        printSpread ("  key press -> SET CUR at the device:", times, (size_t) presses);
        goals.atMost ("key press -> SET CUR, p99", percentileOf (times, 0.99, (size_t) presses), 10.0, "ms");
    }

    // Front panel -> the mute key's state: the master muted and unmuted at the device in turn.
    {
        int wanted = 0;
        const auto times = timeChanges (presses, pressIntervalMs, [&] (int i)
        {
            host.clearReceived();
            wanted = i % 2 == 0 ? 1 : 0;
            run.setAtDevice (15, 1, 0, wanted == 1 ? "01000000" : "00000000");
        }, [&] { return count ("setState", muteKey) > 0 && lastState() == wanted; });

        printSpread ("  front-panel mute -> the key's state:", times, (size_t) presses);
        goals.atMost ("front-panel change -> key state, p99", percentileOf (times, 0.99, (size_t) presses), 10.0, "ms");
    }

    // Front panel -> the input-source key's pictures (one for each state), the source switched between
    // USB and ADAT at the device.
    {
        const auto times = timeChanges (presses, pressIntervalMs, [&] (int i)
        {
            host.clearReceived();
            run.setAtDevice (51, 6, 0, i % 2 == 0 ? "1a" : "00");
        }, [&] { return count ("setImage", sourceKey) >= 2; });

        printSpread ("  front-panel source -> the key's pictures:", times, (size_t) presses);
        goals.atMost ("front-panel change -> key image, p99", percentileOf (times, 0.99, (size_t) presses), 10.0, "ms");
    }

    // The master volume changed at the device -> the dial's feedback. The dial sends at most 10 pictures
    // a second; changes a quarter of a second apart each find it still.
    {
        const char* const volumes[] { "00f6ffff", "00ecffff" }; // -10 dB, -20 dB (dB x 256, little endian)
        const auto times = timeChanges (presses, 250.0, [&] (int i)
        {
            host.clearReceived();
            run.setAtDevice (15, 2, 0, volumes[i % 2]);
        }, [&]
        {
            for (const auto& feedback : host.operations ("setFeedback", volumeDial))
                if (feedback["payload"].hasProperty ("image"))
                    return true;

            return false;
        });

        printSpread ("  device volume -> the dial's feedback:", times, (size_t) presses);
        goals.atMost ("device volume -> dial feedback, p99", percentileOf (times, 0.99, (size_t) presses), 15.0, "ms");
    }

    // At rest: the plug-in beside the floor over the same stretch.
    {
        const FloorThread floor;
        std::this_thread::sleep_for (std::chrono::milliseconds (settleMs));
        const auto m = LoadBesideFloor::measure (floor, { (int) plugin.getProcessId() }, idleSeconds);
        std::printf ("  at rest (%s s), its keys and dial placed: TAVRAControlSD %s; %s\n", formatFigure (m.seconds).c_str(), m.describe (0, 4).c_str(),
                     m.describeFloor().c_str());
        m.printLost();
        goals.atMost ("plug-in at rest / floor", m.ratio (0), 0.2, "x");

        LoadBesideFloor::Stretches stretch;
        stretch.each.push_back (m);
        tavra::bench::judgeWakeups (goals, "TAVRAControlSD at rest, its keys and dial placed", stretch, 0, tavra::bench::budgets::streamDeckPluginAtRest());
    }

    judgeRestAfterADialTurn (goals, host, volumeDial, (int) plugin.getProcessId(), idleSeconds);

    // Floods of keys, and the mute key pressed by a hand meanwhile and after. One flood takes a second or
    // two, some ten presses: floods follow one another, each of new keys coming and then going, until
    // `presses` presses were timed during them, so that the p99 is the 99th percentile, not the slowest.
    {
        const int floodKeys = arguments.pick (100000, 20000);
        const int mostFloods = 200;
        host.clearReceived();
        const auto pressAnswered = [&] (std::vector<double>& times, const std::function<bool()>& more)
        {
            while (more())
            {
                const auto from = host.receivedCount();
                const auto start = nowMs();
                host.sendEvent ("keyDown", muteKey);
                host.sendEvent ("keyUp", muteKey);

                if (! pumpMessagesUntil ([&] { return host.hasReceivedSince (from, muteKey); }, 5000))
                    return false;

                times.push_back (nowMs() - start);
                const auto next = nowMs() + pressIntervalMs;
                pumpMessagesUntil ([&] { return nowMs() >= next; }, (int) pressIntervalMs + 1000);
            }

            return true;
        };

        std::vector<double> duringTimes, afterTimes, firstOfFlood, restOfFlood;
        int floods = 0;
        bool answered = true, eachOver = true;

        while (answered && eachOver && floods < mostFloods && (int) restOfFlood.size() < presses)
        {
            // The keys of one flood appear, then go, each flood a flood of its own; a key placed after it
            // is drawn once the plug-in has worked through it.
            const auto event = floods % 2 == 0 ? "willAppear" : "willDisappear";
            const auto round = juce::String (floods / 2);

            for (int i = 0; i < floodKeys; ++i)
                host.send (juce::String ("{\"event\":\"") + event + "\",\"action\":\"com.maronel.tavra.mute\",\"context\":\"FLOOD" + round + "_"
                           + juce::String (i) + "\",\"device\":\"FAKEDECK0001\",\"payload\":{\"settings\":{\"item\":\"1\"},"
                           "\"coordinates\":{\"column\":0,\"row\":0}}}");

            const juce::String lastFloodKey ("FLOODLAST" + juce::String (floods));
            host.place (lastFloodKey, "com.maronel.tavra.mute", settings ({ { "item", "1" } }));
            host.sendEvent ("willAppear", lastFloodKey);
            const auto floodStart = host.receivedCount();
            const auto floodOver = [&] { return host.hasReceivedSince (floodStart, lastFloodKey); };
            const auto before = duringTimes.size();
            answered = pressAnswered (duringTimes, [&] { return ! floodOver(); });

            // The first press of a flood is sent behind all of it: the others come while it is worked through.
            for (auto i = before; i < duringTimes.size(); ++i)
                (i == before ? firstOfFlood : restOfFlood).push_back (duringTimes[i]);

            eachOver = pumpMessagesUntil (floodOver, 60000);
            host.sendEvent ("willDisappear", lastFloodKey);
            ++floods;
        }

        int after = 0;
        pressAnswered (afterTimes, [&] { return after++ < presses; });

        const auto status = juce::File ("/proc/" + juce::String (plugin.getProcessId()) + "/status").loadFileAsString();
        const auto peakMb = (double) status.fromFirstOccurrenceOf ("VmHWM:", false, false).trim().getLargeIntValue() / 1024.0;

        std::printf ("  %d floods of %d keys, coming and going in turn: TAVRAControlSD's peak memory %s MB; the key after each drawn: %s\n",
                     floods, floodKeys, formatFigure (peakMb).c_str(), eachOver ? "yes" : "no");
        printSpread ("  mute key press -> its state, during the floods:", duringTimes, duringTimes.size());
        printSpread ("    the first press of each flood, sent behind all of it:", firstOfFlood, firstOfFlood.size());
        printSpread ("    the others, sent while it is worked through:", restOfFlood, (size_t) presses);
        printSpread ("  mute key press -> its state, after the floods:", afterTimes, (size_t) presses);
        goals.expect (eachOver, "the key placed after each flood was drawn");

        if (! eachOver)
            std::fprintf (stderr, "the plug-in's log ends:\n%s\n", pluginLog (pluginConfig).getLastCharacters (4000).toRawUTF8());
        goals.atMost ("flood: peak memory", peakMb, 64.0, "MB");
        // A press the host sends behind a whole flood is read after all of it: that one measures how long
        // the plug-in takes to work through 100 000 events (each key it cannot keep is sent "not live"), and
        // is printed above, not judged; the others, how fast a press gets through while it does.
        goals.atMost ("press during the floods, p99", percentileOf (restOfFlood, 0.99, (size_t) presses), 50.0, "ms");
        goals.atMost ("press after the floods, p99", percentileOf (afterTimes, 0.99, (size_t) presses), 10.0, "ms");
    }

    host.closeConnection();
    goals.expect (plugin.waitForExit() == 0, "the plug-in ended with 0 when the host closed");
    return goals.exitCode();
}
