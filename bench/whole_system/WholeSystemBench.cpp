// The whole system as a user meets it: the device server `MaronelDeviceManager` with a simulated TAVRA, and
// the control program `TAVRA Control` on the display, driven through the X server (XTest) as a hand drives
// it and watched through the X server as an eye sees it. It prints:
//  1. the control program's start, with the server running, to "Device bound:" in its log and to its main
//     window drawn as it stays (the first capture equal to the settled picture): median and p95 over
//     several starts, each with a configuration folder of its own and ended by "exitall";
//  2. a wheel notch on the speaker volume knob to its SET CUR at the device: p50 and p99;
//  3. a front-panel change of the master volume at the device to the knob's repaint: p50 and p99;
//  4. the control program's share of a core and its wake-ups (all threads, and JUCE's timer thread) with
//     the meters silent, with every meter at one steady level (the room waves animating, nothing else
//     moves), beside an empty JUCE window of the same size in a process of its own (JUCE wakes every
//     window at the display's refresh rate, 100 Hz on a display that names none), and with every meter
//     moving at 25 Hz and the metering window open (Ctrl+Shift+M); its resident memory.
// Goals: window drawn within 1 s (median), knob and front panel p99 within 60 ms; silent at most 1.1x the
// empty window's share, a steady level at most 1.5x silent, every meter moving at most 10 % of a core.
// It exits with 1 when a goal is missed or samples were lost.
//
//   scripts/with-test-network.sh build/bin/whole_system_bench [starts 10] [samples 50] [seconds of load 10]

#include "bench/BenchSupport.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include "tests/support/TestDisplay.h"
#include "tests/support/e2e/WholeSystemRun.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include <unistd.h>

namespace
{
    using tavra::bench::nowMs;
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

    /** Processor seconds a process's threads have used, to the nanosecond (schedstat; clock ticks
        of 10 ms would make a share of a core over seconds coarse).
    */
    double cpuSecondsOf (pid_t pid)
    {
        double ns = 0.0;

        for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
            ns += task.getChildFile ("schedstat").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();

        return ns / 1e9;
    }

    /** A process's resident memory in MiB. */
    double residentMiBOf (pid_t pid)
    {
        for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString()))
            if (line.startsWith ("VmRSS:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() / 1024.0;

        return 0.0;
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

    void printSpread (const char* what, const std::vector<double>& times, int planned)
    {
        std::printf ("  %-44s p50 %7.1f ms, p99 %7.1f ms, max %7.1f ms (%zu of %d samples)\n", what,
                     tavra::bench::percentile (times, 0.5), tavra::bench::percentile (times, 0.99),
                     tavra::bench::percentile (times, 1.0), times.size(), planned);
        std::fflush (stdout);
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

    /** The program's load over the stretch, while `eachFrame` runs at 25 Hz. */
    Load loadOver (pid_t pid, double seconds, const std::function<void (int)>& eachFrame)
    {
        const auto startCpu = cpuSecondsOf (pid);
        const auto startThreads = threadsOf (pid);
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
        Load load;
        load.percent = 100.0 * (cpuSecondsOf (pid) - startCpu) / elapsed;

        for (const auto& [name, wakeups] : threadsOf (pid))
        {
            const auto before = startThreads.count (name) != 0 ? startThreads.at (name) : 0;
            const auto perSecond = (double) (wakeups - before) / elapsed;
            load.wakeupsPerSecond += perSecond;
            load.threadWakeups.emplace_back (perSecond, name);
        }

        std::sort (load.threadWakeups.rbegin(), load.threadWakeups.rend());
        return load;
    }

    void printLoad (const char* what, const Load& load, const juce::String& more = {})
    {
        std::printf ("  %-46s %6.2f %% of a core, %6.0f wake-ups/s%s\n", what, load.percent, load.wakeupsPerSecond, more.toRawUTF8());

        for (size_t i = 0; i < std::min<size_t> (load.threadWakeups.size(), 4); ++i)
            std::printf ("      %-20s %6.0f wake-ups/s\n", load.threadWakeups[i].second.toRawUTF8(), load.threadWakeups[i].first);

        std::fflush (stdout);
    }
}

namespace
{
    constexpr const char* bareWindowArgument = "--bare-window";
    constexpr const char* bareWindowTitle = "bare JUCE window";

    /** The floor of a JUCE program on this display: one empty window of the main window's size, left
        alone for the seconds given. Run as a child of the bench (its own process, its own share).
    */
    int runBareWindow (int seconds)
    {
        tavra::test::prepareTestDisplay();
        juce::ScopedJuceInitialiser_GUI juce;
        juce::DocumentWindow window (bareWindowTitle, juce::Colours::darkgrey, juce::DocumentWindow::allButtons);
        window.setUsingNativeTitleBar (true);
        window.setSize (1260, 863);
        window.setVisible (true);

        // The loop a program runs, not the tests' polling one.
        juce::Timer::callAfterDelay (seconds * 1000, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        juce::MessageManager::getInstance()->runDispatchLoop();
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc > 2 && juce::String (argv[1]) == bareWindowArgument)
        return runBareWindow (juce::jlimit (1, 600, juce::String (argv[2]).getIntValue()));

    const auto argument = [&] (int index, int fallback, int most)
    {
        return argc > index ? juce::jlimit (1, most, juce::String (argv[index]).getIntValue()) : fallback;
    };

    const int starts = argument (1, 10, 100);
    const int samples = argument (2, 50, 1000);
    const int loadSeconds = argument (3, 10, 120);

    // A window captured as it is destroyed (the starts end one after another) is an X error to ignore.
    tavra::test::prepareTestDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    tavra::bench::ScopedQuietLog quiet;
    tavra::bench::Goals goals;

    WholeSystemRun run;

    if (! run.display.isUsable())
    {
        std::fprintf (stderr, "no display with the XTest extension: run it under scripts/with-test-network.sh\n");
        return 1;
    }

    if (! run.startServer() || ! run.plugTavra())
    {
        std::fprintf (stderr, "the device server did not take the simulated TAVRA:\n%s\n", run.serverLog().toRawUTF8());
        return 1;
    }

    std::printf ("The whole system: MaronelDeviceManager with a simulated TAVRA, TAVRA Control on the display, XTest input\n");

    //==============================================================================================
    std::printf ("1. TAVRA Control started %d times, the server running, each ended by exitall\n", starts);
    std::vector<double> boundTimes, drawnTimes;

    for (int i = 0; i < starts; ++i)
    {
        const auto times = timeOneStart (run);
        const auto text = [] (const std::optional<double>& ms) { return ms ? juce::String (*ms, 1) + " ms" : juce::String ("never"); };
        std::printf ("  start %2d: bound after %s, window drawn after %s%s\n", i + 1, text (times.boundMs).toRawUTF8(),
                     text (times.drawnMs).toRawUTF8(), times.ended ? "" : " (did not end on exitall)");
        std::fflush (stdout);

        if (times.boundMs)  boundTimes.push_back (*times.boundMs);
        if (times.drawnMs)  drawnTimes.push_back (*times.drawnMs);
        goals.expect (times.ended, "every start ended on exitall");
    }

    std::printf ("  start to \"Device bound:\"                     median %7.1f ms, p95 %7.1f ms\n",
                 tavra::bench::median (boundTimes), tavra::bench::percentile (boundTimes, 0.95));
    std::printf ("  start to the bound window drawn               median %7.1f ms, p95 %7.1f ms\n",
                 tavra::bench::median (drawnTimes), tavra::bench::percentile (drawnTimes, 0.95));
    goals.expectSamples (boundTimes.size(), (size_t) starts, "starts that bound the TAVRA");
    goals.expectSamples (drawnTimes.size(), (size_t) starts, "starts whose window settled");

    //==============================================================================================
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

    std::printf ("2. A wheel notch on the speaker volume knob to its SET CUR at the device, %d turns\n", samples);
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

    printSpread ("wheel notch to SET CUR at the device", turnTimes, samples);

    //==============================================================================================
    std::printf ("3. A front-panel change of the master volume to the knob's repaint, %d changes\n", samples);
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

    printSpread ("front-panel change to the knob repainted", repaintTimes, samples);

    //==============================================================================================
    std::printf ("4. TAVRA Control's share of a core over %d s a case\n", loadSeconds);
    run.waitForStillPicture (*window, { 0, 0, window->width, window->height }, 10000);
    const auto still = loadOver (pid, loadSeconds, [] (int) {});
    printLoad ("meters silent, main window", still, ", resident " + juce::String (residentMiBOf (pid), 1) + " MiB");

    // Every output at one steady level: the room waves animate, nothing else moves.
    goals.expect (run.setMeterLevels ([] (int) { return 20000; }), "the steady levels were written into the device");
    pumpMessagesFor (1500);
    const auto steady = loadOver (pid, loadSeconds, [] (int) {});
    printLoad ("every meter steady at -10 dB (waves animating)", steady);
    run.setMeterLevels ([] (int) { return 0; });

    // JUCE itself wakes each window at the display's refresh rate (100 Hz where the display names none, as
    // Xvfb): the program is judged against an empty JUCE window's share.
    Load bareFloor;
    {
        tavra::test::RunningProgram bare ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString(),
                                            bareWindowArgument, std::to_string (loadSeconds + 5) }, {});

        if (bare.started() && pumpMessagesUntil ([&] { return run.display.findWindow (bareWindowTitle).has_value(); }, 10000))
        {
            pumpMessagesFor (500);
            bareFloor = loadOver (bare.getProcessId(), loadSeconds, [] (int) {});
        }
    }

    printLoad ("an empty JUCE window of that size (the floor)", bareFloor);
    std::printf ("  silent / empty window %.2fx, steady / silent %.2fx\n", still.percent / bareFloor.percent, steady.percent / still.percent);
    std::fflush (stdout);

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

        // The metering window's picture now and then, to show that the meters do move.
        if (meteringWindow && frame % 25 == 12)
        {
            // Found again each time: the first window mapped under a title may be replaced by the one that stays.
            const auto current = run.display.findWindow (meteringWindowTitle);
            auto meters = current ? run.display.capture (*current) : std::vector<std::uint32_t>();
            meterChanges += ! firstMeters.empty() && DisplayInput::countDifferences (firstMeters, meters) > 0 ? 1 : 0;
            firstMeters = std::move (meters);
        }
    });

    printLoad ("every meter moving at 25 Hz, metering window", moving, ", resident " + juce::String (residentMiBOf (pid), 1) + " MiB");
    goals.expect (levelsWritten, "the meter levels were written into the device");
    goals.expect (meterChanges > 0, "the metering window's meters moved");

    //==============================================================================================
    goals.expect (run.quitControlWithExitAll(), "the control program ended on exitall");
    goals.expect (run.quitServerWithExitAll(), "the device server ended on exitall");

    const auto faults = run.controlLogFaults();
    goals.expect (faults.isEmpty(), "the control program's log reports no fault");

    if (! faults.isEmpty())
        std::fprintf (stderr, "%s\n", faults.joinIntoString ("\n").toRawUTF8());

    goals.expectSamples (turnTimes.size(), (size_t) samples, "knob turns that reached the device");
    goals.expectSamples (repaintTimes.size(), (size_t) samples, "front-panel changes repainted");
    goals.atMost ("median start to the bound window drawn", tavra::bench::median (drawnTimes), 1000.0, "ms");
    goals.atMost ("p99 wheel notch to SET CUR at the device", tavra::bench::percentile (turnTimes, 0.99), 60.0, "ms");
    goals.atMost ("p99 front-panel change to the knob repainted", tavra::bench::percentile (repaintTimes, 0.99), 60.0, "ms");
    goals.expect (! std::isnan (bareFloor.percent), "the empty JUCE window was measured");
    goals.atMost ("core share, meters silent, / an empty JUCE window's", still.percent / bareFloor.percent, 1.1, "x");
    goals.atMost ("core share, a steady level (waves animating), / silent", steady.percent / still.percent, 1.5, "x");
    goals.atMost ("core share, every meter moving", moving.percent, 10.0, "%");
    return goals.exitCode();
}
