// The whole system as a user meets it: the device server `MaronelDeviceManager` with a simulated TAVRA, and
// the control program `TAVRA Control` on the display, driven through the X server (XTest) as a hand drives
// it and watched through the X server as an eye sees it, with the outside peers: a renderer played by its
// fake (found by DNS-SD, picked as the target by a network client before the control program starts),
// SoundID Reference played by its fake, the fake EuCon library loaded by the server with its node
// registered, and the Stream Deck
// plug-in program `TAVRAControlSD` under the fake Stream Deck host (from the control program's start on,
// with a mute key for the room's left output). It prints:
//  0. first, in a run of its own without any other peer, the server with its TAVRA and one control program
//     bound, nothing moving: its processor time as a ratio to the floor, a thread of the bench waking every
//     5 ms, over the same stretch;
//  1. the control program's start, with the server running, to "Device bound:" in its log and to its main
//     window drawn as it stays (the first capture equal to the settled picture): median and p95 over
//     several starts, each with a configuration folder of its own and ended by "exitall";
//  2. a wheel notch on the speaker volume knob to its SET CUR at the device: p50 and p99;
//  3. a front-panel change of the master volume at the device to the knob's repaint: p50 and p99;
//  4. the control program's share of a core and its wake-ups (all threads, and JUCE's timer thread) with
//     the meters silent, with every meter at one steady level (the room waves animating, nothing else
//     moves), beside an empty JUCE window of the same size in a process of its own (JUCE wakes every
//     window at the display's refresh rate, 100 Hz on a display that names none), and with every meter
//     moving at 25 Hz and the metering window open (Ctrl+Shift+M); its resident memory; and with every link
//     up (the control program bound, the plug-in with its key shown, the renderer linked, SoundID Reference
//     and the EuCon surface connected, each checked before and after the stretch) and nothing moving, the
//     server's, the control program's and the plug-in program's processor time as ratios to the floor's
//     over the same stretch;
//  5. the outside peers' paths: a layout the renderer pushes to its write at the device (control 11) and
//     to the meter bridge's format; SoundID Reference's profile to the import prompt in the control program
//     (each prompt then cancelled with a click); a click on the prompt's answer to the profile's first
//     write at the device and to its save (a few imports: each takes a profile slot); a surface fader
//     moved by the fake EuCon library to its SET CUR at the device and to the mixer window's fader
//     repainted; a Stream Deck key press to the mute at the device and to the room panel's output shown
//     muted, and a click on that output in the window (unmuting it) to the key's state. p50 and p99 each.
// Goals: window drawn within 1 s (median); silent and at a steady level the control program's threads'
// wake-ups within those of a control program at rest beside the empty window (bench/BenchIdleBudgets.h),
// its share at most 1.5x the empty window's, silent and steady, every meter moving at most 10 % of a
// core; the server with one control program bound and with every link up (each over 5 stretches one after
// another, their spread printed), its threads' wake-ups within a server's at rest (the polling at the
// floor's rate, the links none) and its processor time at most 1.5x a floor process's (the floor's loop
// in a process of its own) over the floor; TAVRAControlSD at rest at most 0.2x and its wake-ups within a
// plug-in's at rest; each path's p99 by what it needs: one that ends at the device within 10 ms, one that
// ends in a repaint, a prompt or the key's state within 40 ms (a frame and two polls; the prompt's beyond
// the 100 ms the control program waits before any prompt by design); with more burners than processors
// beside it ("--burners n"), 25 ms and 60 ms. It exits with 1 when a goal is missed or samples were lost.
// --quick: 2 starts, 3 samples of each path, 1 import, stretches of 1 s; no figure judged.
//
//   scripts/with-test-network.sh build/bin/whole_system_bench [starts 10] [samples 50] [seconds of load 10] [--burners n] [--quick]

#include "bench/BenchCpuBurners.h"
#include "bench/BenchEmptyWindow.h"
#include "bench/BenchFloorThread.h"
#include "bench/BenchIdleBudgets.h"
#include "bench/BenchIdleGoals.h"
#include "bench/BenchLoadBesideFloor.h"
#include "bench/BenchSupport.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include "shared/gui/AlertWindowManager.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/renderer/FakeRenderer.h"
#include "tests/support/renderer/RendererAdvertisement.h"
#include "tests/support/e2e/WholeSystemRun.h"
#include "tests/support/soundid/FakeSoundIdReference.h"
#include "tests/support/soundid/SoundIdDocuments.h"
#include "tests/support/streamdeck/FakeStreamDeckHost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include <unistd.h>

namespace
{
    using tavra::bench::formatFigure;
    using tavra::bench::LoadBesideFloor;
    using tavra::bench::nowMs;
    using tavra::bench::percentileOf;
    using tavra::bench::printSpread;
    using tavra::test::DisplayInput;
    using tavra::test::WholeSystemRun;
    using tavra::test::pumpMessagesFor;
    using tavra::test::pumpMessagesUntil;

    constexpr const char* mainWindowTitle = "TAVRA Control";
    constexpr const char* meteringWindowTitle = "METERING";

    // Where the main window's content has the speaker volume knob at the default size, and a place
    // where the pointer rests on nothing that reacts to it (below the profile list).
    const juce::Point<int> volumeKnob { 305, 198 };
    const juce::Rectangle<int> volumeKnobArea { 245, 140, 120, 125 };
    const juce::Point<int> restingPlace { 110, 560 };

    constexpr int outputEntity = 15, volumeSelector = 2, masterChannel = 0;
    const juce::String masterVolumeRequest ("SET CUR entity=15 selector=2 channel=0 ");

    // Front-panel volumes (1/256 dB, little endian): -10 dB and -20 dB in turn.
    const char* const frontPanelVolumes[] { "00f6ffff", "00ecffff" };

    constexpr int sampleLimitMs = 3000;

    // How long after the pointer's last move over a window of the control program its tooltip window
    // has gone (OnDemandTooltips: 6 s), and with it the timers it runs.
    constexpr int tooltipsGoneAfterMs = 6500;

    // The mixer window as the bench leaves it for the control program's start, wide enough for its first
    // channel slot, and Mic 1's fader in it (relative to the window).
    const juce::Rectangle<int> mixerWindowBounds { 150, 100, 1446, 800 };
    const juce::Rectangle<int> mic1FaderArea { 90, 430, 60, 280 };
    const juce::String mic1InMasterMix ("SET CUR entity=71 selector=6 channel=0 length=4 data=");

    // The import's first write (the new slot) and its save at the device.
    const juce::String profileSlotWritten ("SET CUR entity=66 selector=7 "), profileSaved ("SET CUR entity=66 selector=8 ");

    // The room panel's left output (L) in the main window's content, and the Stream Deck mute key for it
    // (output 1 is item 2), with its requests at the device.
    const juce::Point<int> leftRoomOutput { 370, 397 };
    const juce::Rectangle<int> leftRoomOutputArea { 340, 367, 60, 60 };
    const juce::String leftMuteKey ("LEFTMUTEKEY1");
    const juce::String leftMuted ("SET CUR entity=15 selector=1 channel=1 length=4 data=01000000"),
                       leftUnmuted ("SET CUR entity=15 selector=1 channel=1 length=4 data=00000000");

    // The device's active layout (control 11 of its renderer unit), and the speakers panel's meter bridge,
    // which names the renderer's format.
    const juce::String activeLayoutAtDevice ("SET CUR entity=60 selector=11 channel=0 length=4 data=");
    const juce::Rectangle<int> meterBridgeArea { 640, 85, 620, 220 };

    /** The renderer's two layouts, one of them active. */
    Dolby::Comms::MonitoringSpeakerLayout rendererLayouts (int active)
    {
        Dolby::Comms::MonitoringSpeakerLayout layout;
        layout.availableLayouts = { "[1] 5.1", "[2] 7.1.4" };
        layout.activeLayout = active;
        layout.isSwitchable = true;
        return layout;
    }

    /** The renderer found on the network picked as the device's target by a network client, as the RENDERER
        tab picks it; true once its layouts reached the device's tree.
    */
    bool linkRenderer (const WholeSystemRun& run)
    {
        tavra::test::TestClient client (run.serviceType, tavra::test::makeUniqueNodeId());
        const auto renderers = [&] { return client.getFirstMirror().getChildWithName ("Devices").getChildWithName ("Device")
                                                .getChildWithName ("State").getChildWithName ("Renderers"); };
        const auto targets = [&] { return client.getFirstMirror().getChildWithName ("Devices").getChildWithName ("Device")
                                              .getChildWithName ("VMs").getChildWithProperty ("vmId", 3).getNumChildren(); };

        if (! pumpMessagesUntil ([&] { return targets() == 3 && shared::tree::findParameter (renderers(), "Trgt").isValid(); }))
            return false;

        shared::tree::findParameter (renderers(), "Trgt").setProperty ("value", 1, nullptr);
        return pumpMessagesUntil ([&] { return shared::tree::findParameter (renderers(), "MonFrmt").isValid(); });
    }

    // A picture counts as settled once it has stood this long; the figure is when it first appeared.
    constexpr double settledForMs = 600.0;

    /** The process id of this process's child that runs the program, or -1. */
    pid_t childRunning (const char* program)
    {
        juce::Array<juce::File> processes;
        juce::File ("/proc").findChildFiles (processes, juce::File::findDirectories, false);

        for (const auto& folder : processes)
        {
            const auto stat = folder.getChildFile ("stat").loadFileAsString();
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), false);

            // After the name: state, parent.
            if (fields.size() < 2 || fields[1].getIntValue() != (int) ::getpid())
                continue;

            const auto words = folder.getChildFile ("cmdline").loadFileAsString();

            if (juce::String (words.toRawUTF8()) == program)
                return (pid_t) folder.getFileName().getIntValue();
        }

        return -1;
    }

    /** A process's resident memory in MiB. */
    double residentMiBOf (pid_t pid)
    {
        for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString()))
            if (line.startsWith ("VmRSS:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() / 1024.0;

        return 0.0;
    }

    /** A SoundID Reference profile of two channels under a name. */
    Maronel::TavraSoundId::ProfileMessage profileNamed (const juce::String& name)
    {
        using tavra::test::SoundIdChannel;
        Maronel::TavraSoundId::ProfileMessage profile;
        profile.text = tavra::test::soundIdDocument (name, { SoundIdChannel { "L", 1.5, 2.0, { { 1, -1.8, 0.81, 1, -1.79, 0.8 } }, {} },
                                                             SoundIdChannel { "R", -0.5, 0.5, { { 1, 0, 0, 1, 0, 0 } }, {} } });
        return profile;
    }

    /** A fader level as the device has it in a SET CUR: 4 bytes of dB x 256, little endian. */
    juce::String levelBytes (int decibels)
    {
        const auto raw = (juce::uint32) (decibels * 256);
        juce::String hex;

        for (int byte = 0; byte < 4; ++byte)
            hex << juce::String::toHexString ((int) ((raw >> (8 * byte)) & 0xff)).paddedLeft ('0', 2);

        return hex;
    }

    /** Milliseconds from the action until the condition holds (checked between message loop passes). */
    std::optional<double> timeUntil (const std::function<void()>& action, const std::function<bool()>& condition)
    {
        const auto start = nowMs();
        action();

        if (! pumpMessagesUntil (condition, sampleLimitMs))
            return std::nullopt;

        return nowMs() - start;
    }

    juce::Rectangle<int> inWindow (juce::Rectangle<int> inContent)
    {
        return inContent.translated (0, WholeSystemRun::menuBarHeight);
    }

    //==============================================================================================
    struct StartTimes
    {
        std::optional<double> boundMs, drawnMs;
        bool ended = false;
    };

    /** One start of the control program with a configuration folder of its own, to its binding and its
        settled window, ended by "exitall".
    */
    StartTimes timeOneStart (WholeSystemRun& run)
    {
        tavra::test::TemporaryFolder config;
        StartTimes times;

        const auto began = nowMs();
        tavra::test::RunningProgram control ({ TAVRA_CONTROL_PROGRAM }, run.environment (config));

        std::vector<std::uint32_t> picture;
        double pictureSince = 0.0;

        pumpMessagesUntil ([&]
        {
            if (! times.boundMs && WholeSystemRun::newestLog (config, "TAVRA_Log_2*.txt").contains ("Device bound:"))
                times.boundMs = nowMs() - began;

            // Looked up each time: the window is mapped small and sized after, or made anew.
            const auto window = run.display.findWindow (mainWindowTitle);

            if (! window)
                return false;

            // Stamped once the capture is in: the picture was on the screen by then.
            auto seen = run.display.capture (*window);
            const auto seenAt = nowMs() - began;

            if (seen != picture)
            {
                picture = std::move (seen);
                pictureSince = seenAt;
            }

            return times.boundMs && nowMs() - began - pictureSince >= settledForMs && pictureSince >= *times.boundMs;
        }, 20000);

        if (times.boundMs && ! picture.empty() && pictureSince >= *times.boundMs)
            times.drawnMs = pictureSince;

        auto quitter = run.runQuitter (TAVRA_CONTROL_PROGRAM, run.quitterConfig);
        times.ended = quitter.waitForExit() == std::optional<int> (0) && control.waitForExit() == std::optional<int> (0);
        return times;
    }

    //==============================================================================================
    /** Writes a level (16 bits) for each meter into every meter bank of the TAVRA. */
    /** Each meter a slow wave of its own phase over most of the meters' range, at one frame of it. */
    int movingLevel (int frame, int meter)
    {
        return (int) (33000.0 + 32000.0 * std::sin ((double) frame * 0.15 + (double) meter * 0.7));
    }

    /** Wake-ups (voluntary and involuntary context switches) of each thread of a process, by thread
        name (threads of one name together).
    */
    std::map<juce::String, long long> threadsOf (pid_t pid)
    {
        std::map<juce::String, long long> threads;

        for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
        {
            long long wakeups = 0;

            for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
                if (line.startsWith ("voluntary_ctxt_switches:") || line.startsWith ("nonvoluntary_ctxt_switches:"))
                    wakeups += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

            threads[task.getChildFile ("comm").loadFileAsString().trim()] += wakeups;
        }

        return threads;
    }

    /** A process's share of a core (percent), its wake-ups a second and its busiest threads over a stretch. */
    struct Load
    {
        double percent = std::numeric_limits<double>::quiet_NaN();
        double wakeupsPerSecond = 0.0;
        std::vector<std::pair<double, juce::String>> threadWakeups;   // a second, most first
    };

    /** Each program's load over one stretch, while `eachFrame` runs at 25 Hz. */
    std::vector<Load> loadsOver (const std::vector<pid_t>& pids, double seconds, const std::function<void (int)>& eachFrame)
    {
        std::vector<double> startCpu;
        std::vector<std::map<juce::String, long long>> startThreads;

        for (const auto pid : pids)
        {
            startCpu.push_back (tavra::bench::processCpuSecondsOf (pid));
            startThreads.push_back (threadsOf (pid));
        }

        const auto start = nowMs();
        constexpr double frameMs = 40.0;

        for (int frame = 0; nowMs() - start < seconds * 1000.0; ++frame)
        {
            eachFrame (frame);
            const auto next = start + (frame + 1) * frameMs;

            if (const auto wait = next - nowMs(); wait > 0)
                juce::Thread::sleep ((int) std::ceil (wait));
        }

        const auto elapsed = (nowMs() - start) / 1000.0;
        std::vector<Load> loads (pids.size());

        for (size_t p = 0; p < pids.size(); ++p)
        {
            auto& load = loads[p];
            load.percent = 100.0 * (tavra::bench::processCpuSecondsOf (pids[p]) - startCpu[p]) / elapsed;

            for (const auto& [name, wakeups] : threadsOf (pids[p]))
            {
                const auto before = startThreads[p].count (name) != 0 ? startThreads[p].at (name) : 0;
                const auto perSecond = (double) (wakeups - before) / elapsed;
                load.wakeupsPerSecond += perSecond;
                load.threadWakeups.emplace_back (perSecond, name);
            }

            std::sort (load.threadWakeups.rbegin(), load.threadWakeups.rend());
        }

        return loads;
    }

    /** A process's load over a stretch read from /proc (LoadBesideFloor), its threads of a name together. */
    Load loadOf (const LoadBesideFloor::Stretch& stretch, size_t process)
    {
        Load load;
        load.percent = stretch.percentOfCore (process);
        std::map<juce::String, long long> threads;

        for (const auto& thread : stretch.processes[process].threads)
            threads[juce::String (thread.name)] += thread.wakeups;

        for (const auto& [name, wakeups] : threads)
        {
            load.wakeupsPerSecond += (double) wakeups / stretch.seconds;
            load.threadWakeups.emplace_back ((double) wakeups / stretch.seconds, name);
        }

        std::sort (load.threadWakeups.rbegin(), load.threadWakeups.rend());
        return load;
    }

    /** The program's load over the stretch, while `eachFrame` runs at 25 Hz. */
    Load loadOver (pid_t pid, double seconds, const std::function<void (int)>& eachFrame)
    {
        return loadsOver ({ pid }, seconds, eachFrame)[0];
    }

    void printLoad (const char* what, const Load& load, const juce::String& more = {})
    {
        std::printf ("  %-46s %8s of a core, %6s wake-ups/s%s\n", what, formatFigure (load.percent, "%").c_str(),
                     formatFigure (load.wakeupsPerSecond).c_str(), more.toRawUTF8());

        for (size_t i = 0; i < std::min<size_t> (load.threadWakeups.size(), 4); ++i)
            std::printf ("      %-20s %6s wake-ups/s\n", load.threadWakeups[i].second.toRawUTF8(), formatFigure (load.threadWakeups[i].first).c_str());

        std::fflush (stdout);
    }
}

int main (int argc, char** argv)
{
    if (tavra::bench::EmptyWindow::isRequested (argc, argv))
        return tavra::bench::EmptyWindow::runProgram (argc, argv);

    const tavra::bench::Arguments arguments (argc, argv, { "starts", "samples", "load-seconds" }, true);
    const int starts = arguments.count (1, 10, 2, 1, 100);
    const int samples = arguments.count (2, 50, 3, 1, 1000);
    const int loadSeconds = arguments.count (3, 10, 1, 1, 120);

    // Profiles the bench imports for real: each takes one of the device's slots.
    const int profileImports = arguments.pick (3, 1);

    // A window captured as it is destroyed (the starts end one after another) is an X error to ignore.
    tavra::test::prepareTestDisplay();
    const tavra::bench::CpuBurners burners (arguments.burners());
    juce::ScopedJuceInitialiser_GUI juce;
    tavra::bench::ScopedQuietLog quiet;
    tavra::bench::Goals goals (arguments);

    WholeSystemRun run;

    if (! run.display.isUsable())
    {
        std::fprintf (stderr, "no display with the XTest extension: run it under scripts/with-test-network.sh\n");
        return 1;
    }

    // The server with its TAVRA and one control program bound, no other peer: a run of its own, before
    // the run with every peer.
    const tavra::bench::FloorThread floor;
    const tavra::bench::FloorProcess floorProcess (floor);
    std::printf ("0. MaronelDeviceManager with a simulated TAVRA and TAVRA Control bound, no other peer, nothing moving, over %d stretches\n"
                 "   of %d s, beside a thread waking every 5 ms (the floor) and a process doing the same over the same stretches\n",
                 LoadBesideFloor::stretchesJudged, loadSeconds);
    LoadBesideFloor::Stretches serverWithOneControl;
    {
        WholeSystemRun plain;

        if (! plain.startBound())
        {
            std::fprintf (stderr, "the device server with the TAVRA and the control program did not come up:\n%s\n%s\n",
                          plain.serverLog().toRawUTF8(), plain.controlLog().toRawUTF8());
            return 1;
        }

        const auto plainControl = plain.control.getProcessId();
        pumpMessagesFor (1000);
        serverWithOneControl = LoadBesideFloor::measureStretches (floor, { (int) plain.server.getProcessId(), (int) plainControl }, loadSeconds,
                                                                  &floorProcess);
        const auto& m = serverWithOneControl;
        std::printf ("  MaronelDeviceManager %s\n  TAVRA Control        %s\n  %s\n  %s\n", m.describe (0, 4).c_str(), m.describe (1, 4).c_str(),
                     m.describeFloor().c_str(), m.describeFloorProcess().c_str());
        m.printLost();
        std::fflush (stdout);
        goals.expect (plain.quitControlWithExitAll(), "the control program of the run without peers ended on exitall");
        goals.expect (plain.quitServerWithExitAll(), "the device server of the run without peers ended on exitall");
    }

    tavra::test::FakeRenderer renderer;
    renderer.confirmWrites (true);
    renderer.setLayout (rendererLayouts (1));
    const tavra::test::RendererAdvertisement advertisement (run.rendererServiceType.toStdString(), renderer.getAddress().port, "Bench Renderer");
    run.addPeers (renderer.getAddress().port);

    if (! run.startServer() || ! run.plugTavra())
    {
        std::fprintf (stderr, "the device server did not take the simulated TAVRA:\n%s\n", run.serverLog().toRawUTF8());
        return 1;
    }

    // The outside peers, connected for the whole run.
    tavra::test::FakeSoundIdReference soundId;

    if (! linkRenderer (run) || ! run.waitForSurfaceNode() || ! soundId.connect (tavra::test::FakeSoundIdReference::findListener (run.soundIdServiceType))
         || ! soundId.send (Maronel::TavraSoundId::ConnectedDevicesMessage()) || ! soundId.waitForReplies (1))
    {
        std::fprintf (stderr, "the server's renderer link, EuCon node or SoundID listener did not come up:\n%s\n", run.serverLog().toRawUTF8());
        return 1;
    }

    std::printf ("With every peer: MaronelDeviceManager with a simulated TAVRA, TAVRA Control on the display, XTest input;\n"
                 "a renderer (fake) linked, SoundID Reference (fake) connected, the fake EuCon library loaded by the server;\n"
                 "TAVRAControlSD under the fake Stream Deck host once the control program runs\n");

    //==============================================================================================
    std::printf ("1. TAVRA Control started %d times, the server running, each ended by exitall\n", starts);
    std::vector<double> boundTimes, drawnTimes;

    for (int i = 0; i < starts; ++i)
    {
        const auto times = timeOneStart (run);
        const auto text = [] (const std::optional<double>& ms) { return ms ? formatFigure (*ms, "ms") : std::string ("never"); };
        std::printf ("  start %2d: bound after %s, window drawn after %s%s\n", i + 1, text (times.boundMs).c_str(),
                     text (times.drawnMs).c_str(), times.ended ? "" : " (did not end on exitall)");
        std::fflush (stdout);

        if (times.boundMs)  boundTimes.push_back (*times.boundMs);
        if (times.drawnMs)  drawnTimes.push_back (*times.drawnMs);
        goals.expect (times.ended, "every start ended on exitall");
    }

    if (! boundTimes.empty())
        std::printf ("  start to \"Device bound:\"                     median %7s ms, p95 %7s ms\n",
                     formatFigure (tavra::bench::median (boundTimes)).c_str(), formatFigure (tavra::bench::percentile (boundTimes, 0.95)).c_str());

    if (! drawnTimes.empty())
        std::printf ("  start to the bound window drawn               median %7s ms, p95 %7s ms\n",
                     formatFigure (tavra::bench::median (drawnTimes)).c_str(), formatFigure (tavra::bench::percentile (drawnTimes, 0.95)).c_str());

    goals.expectSamples (boundTimes.size(), (size_t) starts, "starts that bound the TAVRA");

    //==============================================================================================
    run.leaveWindowAt ("MixerWindow", mixerWindowBounds);

    if (! run.startControl())
    {
        std::fprintf (stderr, "the control program did not bind the TAVRA:\n%s\n", run.controlLog().toRawUTF8());
        return 1;
    }

    const auto window = run.findMainWindow();
    const auto pid = childRunning (TAVRA_CONTROL_PROGRAM);

    if (! window || pid <= 0)
    {
        std::fprintf (stderr, "no main window or no process of the control program\n");
        return 1;
    }

    run.display.raise (*window);

    // The plug-in program as the Stream Deck host starts it, with the mute key for L shown.
    tavra::test::FakeStreamDeckHost deck;
    tavra::test::TemporaryFolder pluginConfig;
    auto plugin = deck.startPlugin (TAVRA_STREAMDECK_PROGRAM, run.environment (pluginConfig));
    const auto keyState = [&]
    {
        const auto states = deck.operations ("setState", leftMuteKey);
        return states.empty() ? -1 : (int) states.back()["payload"]["state"];
    };

    {
        auto* item = new juce::DynamicObject();
        item->setProperty ("item", "2");
        deck.place (leftMuteKey, "com.maronel.tavra.mute", juce::var (item));
    }

    if (! plugin.started() || ! deck.waitForRegistration() || ! deck.sendEvent ("willAppear", leftMuteKey)
         || ! pumpMessagesUntil ([&] { return keyState() == 0; }))
    {
        std::fprintf (stderr, "the Stream Deck plug-in program did not show its key\n");
        return 1;
    }

    const auto pluginPid = (pid_t) plugin.getProcessId();

    std::printf ("2. A wheel notch on the speaker volume knob to its SET CUR at the device, %s turns\n", formatFigure (samples).c_str());
    std::vector<double> turnTimes;
    const auto knob = WholeSystemRun::onScreen (*window, volumeKnob);
    run.display.moveTo (knob.x, knob.y);
    pumpMessagesFor (200);

    for (int i = 0; i < samples; ++i)
    {
        run.clearRequestLog();

        // Down from the top of its range first, then up again.
        const auto time = timeUntil ([&] { run.display.scroll (i % 2 == 0 ? -1 : 1); },
                                     [&] { return run.requestLog().contains (masterVolumeRequest); });

        if (time)
            turnTimes.push_back (*time);

        pumpMessagesFor (100);
    }

    printSpread ("  wheel notch to SET CUR at the device", turnTimes, (size_t) samples);

    //==============================================================================================
    std::printf ("3. A front-panel change of the master volume to the knob's repaint, %s changes\n", formatFigure (samples).c_str());
    std::vector<double> repaintTimes;
    // The pointer off the knob, and a click that gives the window the keyboard focus as a user's would.
    const auto resting = WholeSystemRun::onScreen (*window, restingPlace);
    run.display.click (resting.x, resting.y);

    // The knob holds off the device's reports for a moment after it was turned.
    pumpMessagesFor (400);
    const auto knobArea = inWindow (volumeKnobArea);
    const auto captureKnob = [&] { return run.display.capture (*window, knobArea.getX(), knobArea.getY(), knobArea.getWidth(), knobArea.getHeight()); };

    for (int i = 0; i < samples; ++i)
    {
        if (! run.waitForStillPicture (*window, knobArea, 10000))
            break;

        const auto before = captureKnob();
        const auto time = timeUntil ([&] { run.setAtDevice (outputEntity, volumeSelector, masterChannel, frontPanelVolumes[i % 2]); },
                                     [&] { return DisplayInput::countDifferences (before, captureKnob()) > 0; });

        if (time)
            repaintTimes.push_back (*time);

        pumpMessagesFor (100);
    }

    printSpread ("  front-panel change to the knob repainted", repaintTimes, (size_t) samples);

    //==============================================================================================
    std::printf ("4. TAVRA Control's share of a core over %d s a case\n", loadSeconds);

    // JUCE itself wakes each window at the display's refresh rate (100 Hz where the display names none, as
    // Xvfb): the program is judged against an empty JUCE window's share, measured over the same stretches
    // so that what else the machine does weighs on both alike.
    auto bare = std::make_unique<tavra::bench::EmptyWindow> (run.display, 2 * loadSeconds + 20);
    const auto bareShown = bare->isShown();
    const auto barePid = bareShown ? (pid_t) bare->getProcessId() : pid;
    run.display.raise (*window);
    pumpMessagesFor (500);
    run.waitForStillPicture (*window, { 0, 0, window->width, window->height }, 10000);

    // The window raised under the pointer is a pointer move over it: the program's tooltip window exists
    // (and wakes it about 18 times a second) until the pointer has rested 6 s (OnDemandTooltips).
    pumpMessagesFor (arguments.pick (tooltipsGoneAfterMs, 0));

    // Silent and steady, each one stretch beside the empty window with their threads read from /proc:
    // their wake-ups are judged thread by thread against the empty window's.
    const auto silentM = LoadBesideFloor::measureStretches (floor, { (int) pid, (int) barePid }, loadSeconds, &floorProcess, 1);
    const std::vector<Load> silentStretch { loadOf (silentM.each[0], 0), loadOf (silentM.each[0], 1) };
    const auto& still = silentStretch[0];
    printLoad ("meters silent, main window", still, ", resident " + formatFigure (residentMiBOf (pid), "MiB"));

    // Every output at one steady level: the room waves animate, nothing else moves.
    goals.expect (run.setMeterLevels ([] (int) { return 20000; }), "the steady levels were written into the device");
    pumpMessagesFor (1500);
    const auto steadyM = LoadBesideFloor::measureStretches (floor, { (int) pid, (int) barePid }, loadSeconds, &floorProcess, 1);
    const std::vector<Load> steadyStretch { loadOf (steadyM.each[0], 0), loadOf (steadyM.each[0], 1) };
    const auto& steady = steadyStretch[0];
    printLoad ("every meter steady at -10 dB (waves animating)", steady);
    run.setMeterLevels ([] (int) { return 0; });
    bare.reset();

    Load bareFloor;

    if (bareShown)
    {
        bareFloor.percent = (silentStretch[1].percent + steadyStretch[1].percent) / 2.0;
        bareFloor.wakeupsPerSecond = (silentStretch[1].wakeupsPerSecond + steadyStretch[1].wakeupsPerSecond) / 2.0;
        bareFloor.threadWakeups = silentStretch[1].threadWakeups;
    }

    // Each stretch's share to the empty window's over that stretch.
    const auto silentToBare = still.percent / silentStretch[1].percent;
    const auto steadyToSilent = (steady.percent / steadyStretch[1].percent) / silentToBare;
    printLoad ("an empty JUCE window of that size, beside them", bareFloor);
    std::printf ("  silent / empty window %s (%s / %s), steady / silent %s (%s / %s beside the empty window's %s)\n",
                 formatFigure (silentToBare, "x").c_str(), formatFigure (still.percent, "%").c_str(), formatFigure (silentStretch[1].percent, "%").c_str(),
                 formatFigure (steadyToSilent, "x").c_str(), formatFigure (steady.percent, "%").c_str(), formatFigure (still.percent, "%").c_str(),
                 formatFigure (steadyStretch[1].percent, "%").c_str());
    std::fflush (stdout);

    // Every link up and nothing moving: the server, the control program and the plug-in beside the floor
    // over the same stretch, each link checked before and after it.
    const auto serverPid = (pid_t) run.server.getProcessId();
    const auto renderersConnected = renderer.getConnectionCount();
    const auto linksDown = [&]
    {
        juce::StringArray down;

        // Open, and the one that was open when the run linked it.
        if (! renderer.waitForConnection() || renderer.getConnectionCount() != renderersConnected)
            down.add ("the renderer's connection");

        // A request of the speakers' gains: answered to SoundID Reference alone (a request of the
        // connected devices would also be told to the control program, which shows it).
        if (const auto replies = soundId.getNumReplies();
            ! soundId.send (Maronel::TavraSoundId::SpeakerGainMessage()) || ! soundId.waitForReplies (replies + 1))
            down.add ("SoundID Reference's connection");

        if (run.surface ("registered") != "1")
            down.add ("the EuCon node");

        if (! deck.isConnected() || keyState() != 0)
            down.add ("the plug-in's connection and its key");

        if (::kill (pid, 0) != 0 || run.controlLog().contains ("Device unbound"))
            down.add ("the control program's binding");

        return down.joinIntoString (", ");
    };

    pumpMessagesFor (1000);
    const auto downBefore = linksDown();
    pumpMessagesFor (1000);
    const auto everyLink = LoadBesideFloor::measureStretches (floor, { (int) serverPid, (int) pid, (int) pluginPid }, loadSeconds, &floorProcess);
    const auto downAfter = linksDown();
    std::printf ("  every link up (TAVRA Control bound, TAVRAControlSD with its key, the renderer linked, SoundID Reference and the EuCon\n"
                 "  surface connected), nothing moving, beside the floor over the same %s s in stretches (%s):\n"
                 "    MaronelDeviceManager %s\n"
                 "    TAVRA Control        %s\n"
                 "    TAVRAControlSD       %s\n"
                 "    %s\n",
                 formatFigure (everyLink.seconds()).c_str(), everyLink.describeFloor().c_str(), everyLink.describe (0, 4).c_str(), everyLink.describe (1, 4).c_str(),
                 everyLink.describe (2, 3).c_str(), everyLink.describeFloorProcess().c_str());
    everyLink.printLost();
    std::fflush (stdout);
    goals.expect (downBefore.isEmpty() && downAfter.isEmpty(), "every link was up before and after the stretch the server was measured over");

    if (downBefore.isNotEmpty() || downAfter.isNotEmpty())
        std::fprintf (stderr, "links down before the stretch: %s; after it: %s\n", downBefore.toRawUTF8(), downAfter.toRawUTF8());

    std::optional<DisplayInput::Area> meteringWindow;
    // Its keys, typed into the main window after a click on nothing there (the empty window had the focus).
    run.display.raise (*window);
    run.display.click (resting.x, resting.y);
    pumpMessagesFor (100);
    run.display.pressKeys ("ctrl+shift+m");
    pumpMessagesUntil ([&] { return (meteringWindow = run.display.findWindow (meteringWindowTitle)).has_value(); }, 10000);

    goals.expect (meteringWindow.has_value(), "the metering window opened by Ctrl+Shift+M");

    bool levelsWritten = true;
    std::vector<std::uint32_t> firstMeters;
    size_t meterChanges = 0;

    const auto moving = loadOver (pid, loadSeconds, [&] (int frame)
    {
        levelsWritten = run.setMeterLevels ([frame] (int meter) { return movingLevel (frame, meter); }) && levelsWritten;

        // The metering window's picture twice a second, to show that the meters do move (a stretch of
        // a second has two).
        if (meteringWindow && frame % 12 == 6)
        {
            // Found again each time: the first window mapped under a title may be replaced by the one that stays.
            const auto current = run.display.findWindow (meteringWindowTitle);
            auto meters = current ? run.display.capture (*current) : std::vector<std::uint32_t>();
            meterChanges += ! firstMeters.empty() && DisplayInput::countDifferences (firstMeters, meters) > 0 ? 1 : 0;
            firstMeters = std::move (meters);
        }
    });

    printLoad ("every meter moving at 25 Hz, metering window", moving, ", resident " + formatFigure (residentMiBOf (pid), "MiB"));
    goals.expect (levelsWritten, "the meter levels were written into the device");
    goals.expect (meterChanges > 0, "the metering window's meters moved");

    //==============================================================================================
    std::printf ("5. The outside peers to the device and the window\n");
    run.setMeterLevels ([] (int) { return 0; });
    run.display.raise (*window);
    run.display.click (resting.x, resting.y);

    // A layout the renderer pushes, to the device and to the meter bridge's format.
    std::vector<double> rendererToDevice, rendererToWindow;
    const auto bridgeArea = inWindow (meterBridgeArea);
    const auto captureBridge = [&] { return run.display.capture (*window, bridgeArea.getX(), bridgeArea.getY(), bridgeArea.getWidth(), bridgeArea.getHeight()); };

    for (int i = 0; i < samples; ++i)
    {
        if (! run.waitForStillPicture (*window, bridgeArea, 10000))
            break;

        // The first layout, then the second again.
        const auto active = i % 2 == 0 ? 0 : 1;
        const auto before = captureBridge();
        run.clearRequestLog();
        std::optional<double> atDevice, shown;
        const auto start = nowMs();
        renderer.pushLayout (rendererLayouts (active));

        pumpMessagesUntil ([&]
        {
            if (! atDevice && run.requestLog().contains (activeLayoutAtDevice + "0" + juce::String (active) + "000000"))
                atDevice = nowMs() - start;

            if (! shown && DisplayInput::countDifferences (before, captureBridge()) > 0)
                shown = nowMs() - start;

            return atDevice && shown;
        }, sampleLimitMs);

        if (atDevice)  rendererToDevice.push_back (*atDevice);
        if (shown)     rendererToWindow.push_back (*shown);
    }

    printSpread ("  renderer's layout to its write at the device", rendererToDevice, (size_t) samples);
    printSpread ("  renderer's layout to the meter bridge", rendererToWindow, (size_t) samples);

    // SoundID Reference's profile to the import prompt in the window, each prompt cancelled with a click.
    std::vector<double> promptTimes;
    const auto packet = tavra::test::FakeSoundIdReference::packetOf (profileNamed ("Bench Room"));
    const auto promptShown = [&] { return run.display.findWindow ("IMPORT PROFILE").has_value(); };

    for (int i = 0; i < samples; ++i)
    {
        const auto repliesBefore = soundId.getNumReplies();

        if (const auto time = timeUntil ([&] { soundId.send (packet); }, promptShown))
            promptTimes.push_back (*time);

        const auto alert = run.waitForWindow ("IMPORT PROFILE", 10000);
        const auto buttons = alert ? run.findAlertButtons (*alert, 3, 10000) : std::vector<juce::Point<int>>();

        if (buttons.size() != 3)
        {
            std::fprintf (stderr, "no prompt with its three buttons: %s\n", run.savePicture (*window, "whole-system-no-prompt").toRawUTF8());
            break;
        }

        run.display.click (buttons[2].x, buttons[2].y);

        // Refused: SoundID Reference hears of it, and the prompt has gone.
        if (! pumpMessagesUntil ([&] { return ! promptShown() && soundId.getNumReplies() >= repliesBefore + 2; }, 10000))
        {
            std::fprintf (stderr, "the prompt %s after its cancel, %d replies of %d: %s\n", promptShown() ? "stayed" : "went",
                          (int) (soundId.getNumReplies() - repliesBefore), 2, run.savePicture (*window, "whole-system-prompt-stayed").toRawUTF8());
            break;
        }
    }

    printSpread ("  SoundID profile to the import prompt", promptTimes, (size_t) samples);

    // A click on the prompt's answer to the profile at the device: a new profile, saved under its name.
    std::vector<double> firstWriteTimes, saveTimes;

    for (int i = 0; i < profileImports; ++i)
    {
        soundId.send (profileNamed ("Bench Room " + juce::String (i + 1)));
        auto alert = run.waitForWindow ("IMPORT PROFILE", 10000);
        auto buttons = alert ? run.findAlertButtons (*alert, 3, 10000) : std::vector<juce::Point<int>>();

        if (buttons.size() != 3)
            break;

        run.display.click (buttons[0].x, buttons[0].y);
        alert = run.waitForWindow ("SAVE NEW PROFILE", 10000);
        buttons = alert ? run.findAlertButtons (*alert, 2, 10000) : std::vector<juce::Point<int>>();

        if (buttons.size() != 2)
            break;

        run.clearRequestLog();
        std::optional<double> written, saved;
        const auto start = nowMs();
        run.display.click (buttons[0].x, buttons[0].y);
        pumpMessagesUntil ([&]
        {
            const auto log = run.requestLog();

            if (! written && log.contains (profileSlotWritten))
                written = nowMs() - start;

            if (! saved && log.contains (profileSaved))
                saved = nowMs() - start;

            return written && saved;
        }, 10000);

        if (written)  firstWriteTimes.push_back (*written);
        if (saved)    saveTimes.push_back (*saved);
    }

    printSpread ("  click on the answer to the profile's first write", firstWriteTimes, (size_t) profileImports);
    printSpread ("  click on the answer to the profile saved", saveTimes, (size_t) profileImports);

    // A surface fader to the device and to the mixer window, opened by its keys over the main window.
    // (The main window raised above the metering window first: the keys go where the pointer is.)
    std::vector<double> surfaceToDevice, surfaceToWindow;
    run.display.raise (*window);
    run.display.click (resting.x, resting.y);
    pumpMessagesFor (100);
    run.display.pressKeys ("ctrl+shift+x");
    std::optional<DisplayInput::Area> mixer;
    // Found again once drawn: the first window mapped under a title may be replaced by the one that stays.
    const auto mixerShown = [&]
    {
        mixer = run.display.findWindow ("MIXER");
        return mixer && mixer->width == mixerWindowBounds.getWidth()
            && ! run.display.capture (*mixer, mic1FaderArea.getX(), mic1FaderArea.getY(), mic1FaderArea.getWidth(), mic1FaderArea.getHeight()).empty();
    };

    if (pumpMessagesUntil (mixerShown, 10000) && run.waitForStillPicture (*mixer, mic1FaderArea, 10000) && ! mixerShown())
        mixer.reset();

    goals.expect (mixer.has_value(), "the mixer window opened by Ctrl+Shift+X");

    if (mixer)
    {
        run.display.raise (*mixer);
        const auto captureFader = [&] { return run.display.capture (*mixer, mic1FaderArea.getX(), mic1FaderArea.getY(), mic1FaderArea.getWidth(), mic1FaderArea.getHeight()); };

        for (int i = 0; i < samples; ++i)
        {
            if (! run.waitForStillPicture (*mixer, mic1FaderArea, 10000))
                break;

            const auto decibels = i % 2 == 0 ? -10 : -20;
            const auto request = mic1InMasterMix + levelBytes (decibels);
            const auto before = captureFader();
            run.clearRequestLog();
            std::optional<double> atDevice, inWindow;
            const auto start = nowMs();

            if (run.surface ("fader channel_0 " + std::to_string (decibels)) != "ok")
                break;

            pumpMessagesUntil ([&]
            {
                if (! atDevice && run.requestLog().contains (request))
                    atDevice = nowMs() - start;

                if (! inWindow && DisplayInput::countDifferences (before, captureFader()) > 0)
                    inWindow = nowMs() - start;

                return atDevice && inWindow;
            }, sampleLimitMs);

            if (atDevice)  surfaceToDevice.push_back (*atDevice);
            if (inWindow)  surfaceToWindow.push_back (*inWindow);
        }
    }

    if (mixer && surfaceToWindow.size() < (size_t) samples)
        std::fprintf (stderr, "the mixer window after the surface's moves: %s\n", run.savePicture (*mixer, "whole-system-mixer").toRawUTF8());

    printSpread ("  surface fader to SET CUR at the device", surfaceToDevice, (size_t) samples);
    printSpread ("  surface fader to the mixer window's fader", surfaceToWindow, (size_t) samples);

    // A Stream Deck key mutes L: the device and the room panel; a click on L unmutes it: the key.
    std::vector<double> keyToDevice, keyToWindow, clickToKey;
    run.display.raise (*window);
    run.display.click (resting.x, resting.y);
    const auto roomArea = inWindow (leftRoomOutputArea);
    const auto captureLeft = [&] { return run.display.capture (*window, roomArea.getX(), roomArea.getY(), roomArea.getWidth(), roomArea.getHeight()); };
    const auto left = WholeSystemRun::onScreen (*window, leftRoomOutput);

    for (int i = 0; i < samples; ++i)
    {
        if (! run.waitForStillPicture (*window, roomArea, 10000))
            break;

        const auto before = captureLeft();
        run.clearRequestLog();
        std::optional<double> atDevice, inWindow;
        auto start = nowMs();
        deck.sendEvent ("keyDown", leftMuteKey);
        deck.sendEvent ("keyUp", leftMuteKey);

        pumpMessagesUntil ([&]
        {
            if (! atDevice && run.requestLog().contains (leftMuted))
                atDevice = nowMs() - start;

            if (! inWindow && DisplayInput::countDifferences (before, captureLeft()) > 0)
                inWindow = nowMs() - start;

            return atDevice && inWindow && keyState() == 1;
        }, sampleLimitMs);

        if (atDevice)  keyToDevice.push_back (*atDevice);
        if (inWindow)  keyToWindow.push_back (*inWindow);

        if (keyState() != 1)
            break;

        run.clearRequestLog();
        const auto time = timeUntil ([&] { run.display.click (left.x, left.y); }, [&] { return keyState() == 0; });

        if (time)
            clickToKey.push_back (*time);

        run.display.moveTo (resting.x, resting.y);

        if (! pumpMessagesUntil ([&] { return run.requestLog().contains (leftUnmuted); }, 10000))
            break;
    }

    printSpread ("  Stream Deck key to the mute at the device", keyToDevice, (size_t) samples);
    printSpread ("  Stream Deck key to the room panel's output", keyToWindow, (size_t) samples);
    printSpread ("  click on the room output to the key's state", clickToKey, (size_t) samples);

    deck.closeConnection();
    goals.expect (plugin.waitForExit() == std::optional<int> (0), "the plug-in program ended with its host");

    //==============================================================================================
    goals.expect (run.quitControlWithExitAll(), "the control program ended on exitall");
    goals.expect (run.quitServerWithExitAll(), "the device server ended on exitall");

    const auto faults = run.controlLogFaults();
    goals.expect (faults.isEmpty(), "the control program's log reports no fault");

    if (! faults.isEmpty())
        std::fprintf (stderr, "%s\n", faults.joinIntoString ("\n").toRawUTF8());

    const auto p99 = [] (const std::vector<double>& times, int planned) { return percentileOf (times, 0.99, (size_t) planned); };
    auto promptBeyondDelay = p99 (promptTimes, samples);
    promptBeyondDelay.value -= shared::ui::AlertWindowManager::requestDelayMs;

    // A path that ends at the device: the program's handling and one write (the front panel's poll is not
    // on it). A path that ends on the display or at the plug-in's key: a frame (the window's 100 Hz
    // refreshes, or the click read at the next one) and two 5 ms polls, with room. With more burners than
    // processors every hop waits its turn behind one.
    constexpr tavra::bench::LoadBands devicePathGoal { 10.0, 10.0, 25.0 }, repaintPathGoal { 40.0, 40.0, 60.0 };
    // An import reads the whole device back before its first write (what a failure must put back), some
    // 60-90 ms on the simulated TAVRA; a click whose answer comes back through the server and the
    // plug-in crosses two programs' message threads and the X server's click.
    constexpr tavra::bench::LoadBands importPathGoal { 150.0, 150.0, 250.0 }, twoProgramsPathGoal { 60.0, 60.0, 90.0 };
    const auto pathLoad = burners.count();
    goals.atMost ("median start to the bound window drawn", percentileOf (drawnTimes, 0.5, (size_t) starts), 1000.0, "ms");
    devicePathGoal.judge (goals, "p99 wheel notch to SET CUR at the device", p99 (turnTimes, samples), pathLoad, "ms");
    repaintPathGoal.judge (goals, "p99 front-panel change to the knob repainted", p99 (repaintTimes, samples), pathLoad, "ms");
    namespace budgets = tavra::bench::budgets;
    goals.expect (! std::isnan (bareFloor.percent), "the empty JUCE window was measured");
    // Two empty windows differ by 0.87x to 1.15x over a stretch (control_rest_bench): twice is outside that.
    // Two empty windows differ by 0.87x to 1.15x over a stretch (control_rest_bench): half again is outside that.
    goals.atMost ("core share, meters silent, / an empty JUCE window's (at most 1.5x: two empty windows differ by up to 1.15x)", silentToBare,
                  tavra::bench::referenceRatiosAllowed, "x");
    goals.atMost ("core share, a steady level (waves animating), / an empty JUCE window's (at most 1.5x, as above)", steadyToSilent * silentToBare,
                  tavra::bench::referenceRatiosAllowed, "x");
    // A steady level adds no wake-up: the waves run on the window's own refreshes, and the meters'
    // receiver drops the frames that repeat the last.
    tavra::bench::judgeWakeups (goals, "TAVRA Control, meters silent, beside an empty JUCE window", silentM, 0, budgets::controlProgramAtRest(), 1);
    tavra::bench::judgeWakeups (goals, "TAVRA Control, a steady level (waves animating), beside an empty JUCE window", steadyM, 0,
                                budgets::controlProgramAtRest(), 1);
    goals.atMost ("core share, every meter moving", moving.percent, 10.0, "%");
    const std::string oneControl ("MaronelDeviceManager with a TAVRA and one control program bound, nothing moving");
    const std::string everyLinkUp ("MaronelDeviceManager with a TAVRA and every link up, nothing moving");
    tavra::bench::judgeWakeups (goals, oneControl, serverWithOneControl, 0, budgets::serverAtRest());
    tavra::bench::judgeRatioToFloor (goals, oneControl, serverWithOneControl, 0);
    tavra::bench::judgeWakeups (goals, everyLinkUp, everyLink, 0, budgets::serverAtRest());
    tavra::bench::judgeRatioToFloor (goals, everyLinkUp, everyLink, 0);
    tavra::bench::judgeWakeups (goals, "TAVRAControlSD at rest, its key shown", everyLink, 2, budgets::streamDeckPluginAtRest());

    goals.expectSamples (saveTimes.size(), (size_t) profileImports, "profiles saved at the device after the click");
    repaintPathGoal.judge (goals, "p99 SoundID profile to the import prompt beyond the prompts' designed delay", promptBeyondDelay, pathLoad, "ms");
    importPathGoal.judge (goals, "p99 click on the answer to the profile's first write at the device", p99 (firstWriteTimes, profileImports), pathLoad, "ms");
    devicePathGoal.judge (goals, "p99 surface fader to SET CUR at the device", p99 (surfaceToDevice, samples), pathLoad, "ms");
    repaintPathGoal.judge (goals, "p99 surface fader to the mixer window's fader", p99 (surfaceToWindow, samples), pathLoad, "ms");
    goals.atMost ("TAVRAControlSD at rest, its key shown, / the floor, median", everyLink.medianRatio (2), 0.2, "x");
    devicePathGoal.judge (goals, "p99 renderer's layout to its write at the device", p99 (rendererToDevice, samples), pathLoad, "ms");
    repaintPathGoal.judge (goals, "p99 renderer's layout to the meter bridge", p99 (rendererToWindow, samples), pathLoad, "ms");
    devicePathGoal.judge (goals, "p99 Stream Deck key to the mute at the device", p99 (keyToDevice, samples), pathLoad, "ms");
    repaintPathGoal.judge (goals, "p99 Stream Deck key to the room panel's output", p99 (keyToWindow, samples), pathLoad, "ms");
    twoProgramsPathGoal.judge (goals, "p99 click on the room output to the key's state", p99 (clickToKey, samples), pathLoad, "ms");
    return goals.exitCode();
}
