// The device server program as a whole, at rest: the real MaronelDeviceManager in run-time and
// configuration folders of its own (its own simulated driver), measured from outside through /proc
// per thread, beside a "floor" thread of this program that wakes every 5 ms, over the same window, in 5
// stretches one after another (each goal judged on their median, their spread printed).
// Cases: no device; one simulated TAVRA; one TAVRA with 16 clients (another process) receiving meters
// while the levels at the device move; then with only an X11 tray on the display (no session bus): no
// device, one simulated TAVRA. Per case: the server's processor time as a ratio to the floor's, its
// wake-ups a second, and its busiest threads; with the clients, the meter frames each client received a
// second. Goals, with either tray: each case's threads' wake-ups within what it needs
// (bench/BenchIdleBudgets.h: with a TAVRA the polling at the floor's rate, with no device no polling; the
// links none; with the clients the meter reads and frames); the server's processor time with no device
// at most 0.2x the floor, with a TAVRA at most 2x a floor process's (the same loop in a process of its
// own; printed only with the clients, where the server writes a frame to each of 16 clients);
// every client receives a frame every 90 ms (11.1 a second: the meter server's send on every ninth
// call, called every second 5 ms tick), to within a tenth. It exits
// with 1 when a goal is missed or samples are lost (a thread gone mid-window, a /proc read that failed,
// fewer samples than planned). --quick: 1 s a case after 0.5 s of settling, no figure judged.
//
//   scripts/with-test-network.sh build/bin/server_idle_bench [seconds per case, default 10] [--quick]

#include "bench/BenchFloorThread.h"
#include "bench/BenchIdleBudgets.h"
#include "bench/BenchIdleGoals.h"
#include "bench/BenchLoadBesideFloor.h"
#include "bench/BenchMeterClients.h"
#include "bench/BenchMovingMeters.h"
#include "bench/BenchServerProgram.h"
#include "bench/BenchSupport.h"
#include "device_server/usb/uac/PollingTimer.h"
#include "platform/usbaudio_sim/UsbAudioSimControl.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/platform/FakeStatusNotifierWatcher.h"
#include "tests/support/platform/FakeX11Tray.h"
#include "tests/support/platform/PrivateSessionBus.h"
#include "tests/support/platform/ScopedSessionBusAddress.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
    using tavra::bench::FloorThread;
    using tavra::bench::LoadBesideFloor;
    using tavra::bench::nowMs;
    using tavra::test::pumpMessagesUntil;

    // The rate at which clients receive a device's meters while its levels move: the polling calls the
    // meter server every second 5 ms tick, and it sends on every ninth call (docs/design-choices.md),
    // a frame every 90 ms. Judged to within a tenth either way.
    constexpr double meterFramesPerSecond = 1000.0 / (9 * 2 * UacLib::PollingTimer::intervalMs);

    void print (const char* label, const LoadBesideFloor::Stretches& stretches)
    {
        using tavra::bench::formatFigure;
        const auto& m = stretches.medianStretch (0);
        std::printf ("%s (%zu stretches of %s s, %zu complete):\n", label, stretches.each.size(), formatFigure (m.seconds).c_str(),
                     stretches.completeStretches());
        std::printf ("  server %s; %s\n", stretches.describe (0, 0).c_str(), stretches.describeFloor().c_str());
        std::printf ("  the median stretch's busiest threads:\n");

        for (size_t i = 0; i < std::min<size_t> (m.processes[0].threads.size(), 6); ++i)
        {
            const auto& thread = m.processes[0].threads[i];
            std::printf ("    %-18s %6s the floor  %7s wake-ups/s\n", thread.name.c_str(),
                         formatFigure (m.floor.cpuNs > 0.0 ? thread.cpuNs / m.floor.cpuNs : 0.0, "x").c_str(),
                         formatFigure ((double) thread.wakeups / m.seconds).c_str());
        }

        stretches.printLost();
        std::fflush (stdout);
    }

    /** The clients' report: when it was written (ms, this machine's monotonic clock) and each client's frames. */
    struct FramesReport
    {
        double atMs = 0.0;
        std::vector<int> frames;
    };

    FramesReport readFramesReport (const juce::File& report)
    {
        const auto line = report.loadFileAsString().fromLastOccurrenceOf ("at ", false, false).upToFirstOccurrenceOf ("\n", false, false);
        auto words = juce::StringArray::fromTokens (line, false);
        words.removeEmptyStrings();
        FramesReport read;

        if (words.size() < 2 || words[1] != "frames")
            return read;

        read.atMs = words[0].getDoubleValue();

        for (int i = 2; i < words.size(); ++i)
            read.frames.push_back (words[i].getIntValue());

        return read;
    }

    /** The clients' side of the meter case, in a process of its own: `count` clients that listen to
        every meter group of the first device, for at most `seconds`. They write to the report file
        "listening" once all listen, then four times a second a line "at <ms> frames <each client's frames>".
    */
    int runClients (int count, const juce::String& serviceType, int seconds, const juce::File& report)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        tavra::bench::ScopedQuietLog quiet;
        tavra::bench::MeterListeningClients clients (count, serviceType);

        if (! pumpMessagesUntil ([&] { return clients.listenOnceEveryClientHasTheDevice(); }, 60000))
            return 1;

        report.replaceWithText ("listening\n");
        const auto end = nowMs() + seconds * 1000.0;

        while (nowMs() < end)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
            juce::String line ("at " + juce::String (nowMs(), 3) + " frames");

            for (const auto frames : clients.getFramesPerClient())
                line << " " << frames;

            report.appendText (line + "\n");
        }

        return 0;
    }

    /** A display for the server's windows when there is none (as scripts/run.sh does). */
    class VirtualDisplay
    {
    public:
        VirtualDisplay()
        {
            if (std::getenv ("DISPLAY") != nullptr)
                return;

            for (int n = 90; n <= 120; ++n)
            {
                if (juce::File ("/tmp/.X11-unix/X" + juce::String (n)).exists() || juce::File ("/tmp/.X" + juce::String (n) + "-lock").exists())
                    continue;

                if (! xvfb.start (juce::StringArray { "Xvfb", ":" + juce::String (n), "-screen", "0", "1280x800x24", "-nolisten", "tcp" }, 0))
                    return;

                pumpMessagesUntil ([n] { return juce::File ("/tmp/.X11-unix/X" + juce::String (n)).exists(); }, 5000);
                setenv ("DISPLAY", (":" + juce::String (n)).toRawUTF8(), 1);
                return;
            }
        }

        ~VirtualDisplay()    { xvfb.kill(); }

    private:
        juce::ChildProcess xvfb;
    };

    /** How long each case is measured, and how long it settles before. */
    struct CaseTimes
    {
        int seconds, settleMs;
    };

    /** One case: a fresh server, the device plugged or not, the clients started or not, then the window. */
    /** How a case is judged: its threads' wake-ups against a budget, and its processor time against a
        fixed ratio to the floor far outside the method's spread (a server with nothing to poll), or
        against twice the floor process's; or, where it does work of its own beyond its wake-ups (a frame
        written to 16 clients 11 times a second), printed only.
    */
    struct Judging
    {
        tavra::bench::WakeupBudget budget;
        std::optional<double> ratioToFloor;
        bool ratioToFloorProcess = true;
    };

    /** The server with no device: nothing polls, its timers sleep until due, its links wait. */
    tavra::bench::WakeupBudget serverWithNoDevice()
    {
        auto budget = tavra::bench::budgets::serverAtRest();
        budget.erase (budget.begin());
        return budget;
    }

    void runCase (const char* label, const char* device, int numClients, CaseTimes times, const FloorThread& floor,
                  const tavra::bench::FloorProcess& floorProcess, const tavra::test::FakeStatusNotifierWatcher* tray, tavra::bench::Goals& goals,
                  const Judging& judging, tavra::test::FakeX11Tray* x11Tray = nullptr)
    {
        const auto traysBefore = tray != nullptr ? tray->getRegisteredItems().size() : 0;
        // The last case's icon has gone with its server.
        if (x11Tray != nullptr)
            pumpMessagesUntil ([&] { return x11Tray->processEvents().empty(); }, 5000);

        const auto dockedBefore = x11Tray != nullptr ? x11Tray->processEvents().size() : 0;
        tavra::bench::ServerProgram server (TAVRA_DEVICE_SERVER_PROGRAM);

        if (server.pid <= 0 || ! server.waitForLogLine ("Num Connected Devices"))
        {
            goals.expect (false, "the device server started");
            return;
        }

        if (tray != nullptr && ! pumpMessagesUntil ([&] { return tray->getRegisteredItems().size() > traysBefore; }, 10000))
            std::printf ("  (the server's tray icon did not register with the status-notifier watcher)\n");

        if (x11Tray != nullptr)
            goals.expect (pumpMessagesUntil ([&] { return x11Tray->processEvents().size() > dockedBefore; }, 10000),
                          "the server's tray icon docked in the X11 tray");

        std::string plugged;

        if (device != nullptr)
        {
            plugged = usbaudiosim::Control::overSocket (server.getSimulatorSocket()).plug (device);

            // The server creates a device's interface 3 s after its arrival.
            if (plugged.empty() || ! server.waitForLogLine ("Initialised device"))
            {
                goals.expect (false, "the device server took the simulated device");
                return;
            }
        }

        juce::ChildProcess clients;
        const auto report = server.runtime.getChildFile ("clients.txt");

        if (numClients > 0)
        {
            const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

            if (! clients.start (juce::StringArray { self, "--clients", juce::String (numClients), server.serviceType,
                                                     juce::String (times.seconds + 120), report.getFullPathName() }, 0))
            {
                goals.expect (false, "the clients started");
                return;
            }

            // Every client has the device's tree and listens to its meters.
            if (! pumpMessagesUntil ([&] { return report.loadFileAsString().contains ("listening") || ! clients.isRunning(); }, 90000)
                 || ! clients.isRunning())
            {
                goals.expect (false, "every client received the device's tree");
                return;
            }
        }

        // With clients, levels that keep moving: each read finds new ones to send.
        std::unique_ptr<tavra::bench::MovingMeters> moving;

        if (numClients > 0)
            moving = std::make_unique<tavra::bench::MovingMeters> (server.getSimulatorSocket(), plugged);

        // Settle: start-up reads and the first sends are not what is measured.
        tavra::test::pumpMessagesFor (times.settleMs);

        const auto framesBefore = readFramesReport (report);
        const auto m = LoadBesideFloor::measureStretches (floor, { (int) server.pid }, times.seconds, &floorProcess);
        print (label, m);
        tavra::bench::judgeWakeups (goals, std::string (label) + ", the server", m, 0, judging.budget);

        if (judging.ratioToFloor)
            goals.atMost ((std::string (label) + ", server / floor, median of the stretches").c_str(), m.medianRatio (0), *judging.ratioToFloor, "x");
        else if (judging.ratioToFloorProcess)
            tavra::bench::judgeRatioToFloor (goals, std::string (label) + ", the server", m, 0);

        if (numClients > 0)
        {
            // The report written last, a quarter of a second at most after the stretch.
            pumpMessagesUntil ([&] { return readFramesReport (report).atMs > framesBefore.atMs + m.seconds() * 1000.0; }, 5000);
            const auto framesAfter = readFramesReport (report);
            clients.kill();
            const auto writes = moving->getWrites(), failures = moving->getFailures();
            moving.reset();

            const auto complete = (int) framesBefore.frames.size() == numClients && framesAfter.frames.size() == framesBefore.frames.size();
            goals.expect (complete, "every client reported its meter frames around the stretch");

            if (! complete)
                std::fprintf (stderr, "the clients' report ends:\n%s\n", report.loadFileAsString().getLastCharacters (400).toRawUTF8());
            goals.expect (writes > 0 && failures == 0, "the levels moved at the device all through the stretch");

            std::vector<double> rates;
            const auto seconds = (framesAfter.atMs - framesBefore.atMs) / 1000.0;

            for (size_t c = 0; complete && c < framesAfter.frames.size() && seconds > 0.0; ++c)
                rates.push_back ((framesAfter.frames[c] - framesBefore.frames[c]) / seconds);

            const auto slowest = rates.empty() ? tavra::bench::noFigure : *std::min_element (rates.begin(), rates.end());
            const auto fastest = rates.empty() ? tavra::bench::noFigure : *std::max_element (rates.begin(), rates.end());
            using tavra::bench::formatFigure;
            std::printf ("  meter frames a client receives, levels moving: %s to %s a second over %s s "
                         "(%zu clients; a frame every 90 ms: %s; %s level changes at the device)\n",
                         formatFigure (slowest).c_str(), formatFigure (fastest).c_str(), formatFigure (seconds).c_str(), rates.size(),
                         formatFigure (meterFramesPerSecond).c_str(), formatFigure (writes).c_str());
            goals.atLeast ("meter frames a second, the slowest of 16 clients", slowest, 0.9 * meterFramesPerSecond, "/s");
            goals.atMost ("meter frames a second, the fastest of 16 clients", fastest, 1.1 * meterFramesPerSecond, "/s");
        }

        if (! plugged.empty())
            usbaudiosim::Control::overSocket (server.getSimulatorSocket()).execute ("unplug all");
    }
}

int main (int argc, char** argv)
{
    if (argc == 6 && juce::String (argv[1]) == "--clients")
        return runClients (juce::String (argv[2]).getIntValue(), argv[3], juce::String (argv[4]).getIntValue(), juce::File (argv[5]));

    const tavra::bench::Arguments arguments (argc, argv, { "seconds-per-case" });
    const CaseTimes times { arguments.count (1, 10, 1, 1, 600), arguments.pick (2000, 500) };

    juce::ScopedJuceInitialiser_GUI juce;
    tavra::bench::ScopedQuietLog quiet;
    VirtualDisplay display;
    tavra::bench::Goals goals (arguments);
    FloorThread floor;
    const tavra::bench::FloorProcess floorProcess (floor);
    const Judging noDevice { serverWithNoDevice(), 0.2 }, oneTavra { tavra::bench::budgets::serverAtRest(), std::nullopt },
                  sendingMeters { tavra::bench::budgets::serverSendingMeters(), std::nullopt, false };

    // The desktop's tray: with a status-notifier watcher on the session bus the server's tray icon needs
    // no window of its own.
    tavra::test::PrivateSessionBus bus;
    tavra::test::ScopedSessionBusAddress busAddress (bus.getAddress());
    std::unique_ptr<tavra::test::FakeStatusNotifierWatcher> watcher;

    if (bus.isRunning())
        watcher = std::make_unique<tavra::test::FakeStatusNotifierWatcher> (bus.getAddress());

    const bool tray = watcher != nullptr && watcher->isRunning();

    std::printf ("MaronelDeviceManager at rest, %d s a case, beside a thread waking every 5 ms (the floor)\n", times.seconds);
    std::printf ("%s\n", tray ? "a status-notifier tray on a private session bus: the tray icon needs no window"
                              : "no session bus for a status-notifier tray: the tray icon is a window");

    const auto* trayWatcher = tray ? watcher.get() : nullptr;
    runCase ("no device", nullptr, 0, times, floor, floorProcess, trayWatcher, goals, noDevice);
    runCase ("one simulated TAVRA", "tavra", 0, times, floor, floorProcess, trayWatcher, goals, oneTavra);
    runCase ("one TAVRA, 16 clients receiving meters", "tavra", 16, times, floor, floorProcess, trayWatcher, goals, sendingMeters);

    // Only an X11 tray on the display (no session bus for a status-notifier tray): the icon docks there.
    {
        tavra::test::TemporaryFolder nowhere;
        tavra::test::ScopedSessionBusAddress noBus ("unix:path=" + nowhere.getFolder().getChildFile ("no-bus").getFullPathName().toStdString());
        tavra::test::FakeX11Tray x11Tray;

        if (x11Tray.isRunning())
        {
            std::printf ("only an X11 tray on the display (no session bus): the tray icon docks a window of its own there\n");
            runCase ("X11 tray, no device", nullptr, 0, times, floor, floorProcess, nullptr, goals, noDevice, &x11Tray);
            runCase ("X11 tray, one simulated TAVRA", "tavra", 0, times, floor, floorProcess, nullptr, goals, oneTavra, &x11Tray);
        }
        else
        {
            goals.expect (false, "an X11 tray ran on the display");
        }
    }

    return goals.exitCode();
}
