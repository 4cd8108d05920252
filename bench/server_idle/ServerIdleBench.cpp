// The device server program as a whole, at rest: the real MaronelDeviceManager in run-time and
// configuration folders of its own (its own simulated driver), measured from outside through /proc
// per thread, beside a "floor" thread of this program that wakes every 5 ms, over the same window.
// Cases: no device; one simulated TAVRA; one TAVRA with 16 clients (another process) receiving meters;
// then with only an X11 tray on the display (no session bus): no device, one simulated TAVRA.
// Per case: the server's processor time as a ratio to the floor's, its wake-ups a second, and its
// busiest threads. Goals, with either tray: idle with one TAVRA at most 1.5x the floor, no device at most 0.2x. It exits
// with 1 when a goal is missed or samples are lost (a thread gone mid-window, a /proc read that failed,
// fewer samples than planned). --quick: 1 s a case after 0.5 s of settling, no figure judged.
//
//   scripts/with-test-network.sh build/bin/server_idle_bench [seconds per case, default 10] [--quick]

#include "bench/BenchFloorThread.h"
#include "bench/BenchMeterClients.h"
#include "bench/BenchSupport.h"
#include "platform/usbaudio_sim/UsbAudioSimControl.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/platform/FakeStatusNotifierWatcher.h"
#include "tests/support/platform/FakeX11Tray.h"
#include "tests/support/platform/PrivateSessionBus.h"
#include "tests/support/platform/ScopedSessionBusAddress.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    using tavra::bench::FloorThread;
    using tavra::bench::nowMs;
    using tavra::test::pumpMessagesUntil;

    /** One thread's counters as /proc shows them. */
    struct ThreadCounters
    {
        std::string name;
        double cpuNs = 0.0;         // time on a processor (schedstat), to the nanosecond
        long long ticks = 0;        // utime + stime (stat), in clock ticks
        long long wakeups = 0;      // voluntary + nonvoluntary context switches (status)
    };

    std::optional<std::string> readFile (const std::string& path)
    {
        std::ifstream in (path);

        if (! in)
            return std::nullopt;

        std::stringstream text;
        text << in.rdbuf();
        return in.bad() ? std::nullopt : std::optional<std::string> (text.str());
    }

    /** The counters of /proc/<pid>/task/<tid>; nothing when the thread is gone or a read failed. */
    std::optional<ThreadCounters> readThread (int pid, int tid)
    {
        const auto folder = "/proc/" + std::to_string (pid) + "/task/" + std::to_string (tid) + "/";
        const auto stat = readFile (folder + "stat");
        const auto schedstat = readFile (folder + "schedstat");
        const auto status = readFile (folder + "status");

        if (! stat || ! schedstat || ! status)
            return std::nullopt;

        ThreadCounters counters;
        const auto open = stat->find ('('), close = stat->rfind (')');

        if (open == std::string::npos || close == std::string::npos || close < open)
            return std::nullopt;

        counters.name = stat->substr (open + 1, close - open - 1);

        // After the name: state (field 3) ... utime (14), stime (15).
        std::istringstream fields (stat->substr (close + 2));
        std::string field;

        for (int index = 3; index <= 15 && fields >> field; ++index)
            if (index == 14 || index == 15)
                counters.ticks += std::stoll (field);

        counters.cpuNs = std::stod (*schedstat);

        std::istringstream lines (*status);

        for (std::string line; std::getline (lines, line);)
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0 || line.rfind ("nonvoluntary_ctxt_switches:", 0) == 0)
                counters.wakeups += std::stoll (line.substr (line.find (':') + 1));

        return counters;
    }

    std::vector<int> threadsOf (int pid)
    {
        std::vector<int> tids;

        for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
            tids.push_back (task.getFileName().getIntValue());

        return tids;
    }

    /** What one window of samples found. */
    struct Measurement
    {
        std::map<int, ThreadCounters> used;     // per thread of the server: what it used in the window
        ThreadCounters floor;
        double seconds = 0.0;
        int samplesTaken = 0, samplesPlanned = 0;
        std::vector<std::string> lost;          // why samples were lost

        double serverCpuNs() const
        {
            double total = 0.0;

            for (const auto& [tid, counters] : used)
                total += counters.cpuNs;

            return total;
        }

        long long serverTicks() const
        {
            long long total = 0;

            for (const auto& [tid, counters] : used)
                total += counters.ticks;

            return total;
        }

        long long serverWakeups() const
        {
            long long total = 0;

            for (const auto& [tid, counters] : used)
                total += counters.wakeups;

            return total;
        }
    };

    /** Samples the server's threads and the floor once a second over the window; a thread that starts
        in the window counts from its first sample, one that ends in it loses its samples.
    */
    Measurement measure (int serverPid, int floorTid, int seconds)
    {
        Measurement m;
        m.samplesPlanned = seconds + 1;

        std::map<int, ThreadCounters> first, last;
        std::optional<ThreadCounters> floorFirst, floorLast;
        const auto start = std::chrono::steady_clock::now();

        for (int sample = 0; sample < m.samplesPlanned; ++sample)
        {
            std::this_thread::sleep_until (start + std::chrono::seconds (sample));
            bool complete = true;
            std::map<int, ThreadCounters> now;

            for (const auto tid : threadsOf (serverPid))
            {
                if (auto counters = readThread (serverPid, tid))
                    now[tid] = *counters;
                else
                    complete = false, m.lost.push_back ("thread " + std::to_string (tid) + " could not be read");
            }

            if (now.empty())
                complete = false, m.lost.push_back ("the server has no threads: it has ended");

            for (const auto& [tid, counters] : last)
                if (now.count (tid) == 0)
                    complete = false, m.lost.push_back ("thread " + std::to_string (tid) + " (" + counters.name + ") ended in the window");

            for (const auto& [tid, counters] : now)
                first.emplace (tid, counters);

            const auto floor = readThread (getpid(), floorTid);

            if (! floor)
                complete = false, m.lost.push_back ("the floor thread could not be read");
            else if (! floorFirst)
                floorFirst = floor;

            last = std::move (now);
            floorLast = floor;
            m.samplesTaken += complete ? 1 : 0;
        }

        m.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        for (const auto& [tid, end] : last)
        {
            const auto& begin = first.at (tid);
            m.used[tid] = { end.name, end.cpuNs - begin.cpuNs, end.ticks - begin.ticks, end.wakeups - begin.wakeups };
        }

        if (floorFirst && floorLast)
            m.floor = { "floor", floorLast->cpuNs - floorFirst->cpuNs, floorLast->ticks - floorFirst->ticks, floorLast->wakeups - floorFirst->wakeups };

        return m;
    }

    void print (const char* label, const Measurement& m)
    {
        const auto ratio = m.floor.cpuNs > 0.0 ? m.serverCpuNs() / m.floor.cpuNs : 0.0;
        std::printf ("%s (%.1f s, %d of %d samples):\n", label, m.seconds, m.samplesTaken, m.samplesPlanned);
        std::printf ("  server: %6.3f %% of one core = %5.2fx the floor, %7.1f wake-ups/s, %lld ticks (floor: %6.3f %%, %6.1f wake-ups/s, %lld ticks)\n",
                     100.0 * m.serverCpuNs() / 1e9 / m.seconds, ratio, (double) m.serverWakeups() / m.seconds, m.serverTicks(),
                     100.0 * m.floor.cpuNs / 1e9 / m.seconds, (double) m.floor.wakeups / m.seconds, m.floor.ticks);

        std::vector<ThreadCounters> threads;

        for (const auto& [tid, counters] : m.used)
            threads.push_back (counters);

        std::sort (threads.begin(), threads.end(), [] (const auto& a, const auto& b) { return a.cpuNs != b.cpuNs ? a.cpuNs > b.cpuNs : a.wakeups > b.wakeups; });

        for (size_t i = 0; i < std::min<size_t> (threads.size(), 6); ++i)
            std::printf ("    %-18s %5.2fx the floor  %7.1f wake-ups/s\n", threads[i].name.c_str(),
                         m.floor.cpuNs > 0.0 ? threads[i].cpuNs / m.floor.cpuNs : 0.0, (double) threads[i].wakeups / m.seconds);

        for (const auto& why : m.lost)
            std::printf ("  lost: %s\n", why.c_str());

        std::fflush (stdout);
    }

    /** The clients' side of the meter case, in a process of its own: `count` clients that listen to
        every meter group of the first device, for at most `seconds`. They write to the report file
        "listening" once all listen, then how many meter messages arrived, once a second.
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
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
            report.appendText ("received " + juce::String (clients.getNumReceived()) + "\n");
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

    /** The device server program from the build's bin folder, with configuration and run-time folders
        (log, state, instance socket, simulated driver) and a DNS-SD service type of its own. The
        variables are set in this process, which starts nothing else that reads them, and inherited.
    */
    class ServerProgram
    {
    public:
        ServerProgram()
        {
            ::setenv ("XDG_CONFIG_HOME", config.getFolder().getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_RUNTIME_DIR", runtime.getFolder().getFullPathName().toRawUTF8(), 1);
            ::setenv ("TAVRA_DNSSD_SERVICE_TYPE", serviceType.toRawUTF8(), 1);
            ::setenv ("TAVRA_USBAUDIO_SIM_SOCKET", getSimulatorSocket().c_str(), 1);

            posix_spawn_file_actions_t quiet;
            posix_spawn_file_actions_init (&quiet);
            posix_spawn_file_actions_addopen (&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            char* argv[] = { const_cast<char*> (TAVRA_DEVICE_SERVER_PROGRAM), nullptr };

            if (::posix_spawn (&pid, argv[0], &quiet, nullptr, argv, environ) != 0)
                pid = -1;

            posix_spawn_file_actions_destroy (&quiet);
        }

        /** Asks it to quit as SIGTERM does (goodbye to the clients, devices closed), else ends it. */
        ~ServerProgram()
        {
            if (pid <= 0)
                return;

            ::kill (pid, SIGTERM);

            if (! pumpMessagesUntil ([this] { return ::waitpid (pid, nullptr, WNOHANG) == pid; }, 10000))
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
        }

        bool waitForLogLine (const juce::String& text) const
        {
            return pumpMessagesUntil ([&]
            {
                for (const auto& log : config.getChildFile ("com.maronel.tavra").findChildFiles (juce::File::findFiles, false, "MDM_Log_2*.txt"))
                    if (log.loadFileAsString().contains (text))
                        return true;

                return false;
            }, 30000);
        }

        std::string getSimulatorSocket() const
        {
            return runtime.getChildFile ("usbaudio-sim.sock").getFullPathName().toStdString();
        }

        const juce::String serviceType = tavra::test::makeUniqueServiceType ("_si");
        tavra::test::TemporaryFolder config, runtime;
        pid_t pid = -1;
    };

    /** How long each case is measured, and how long it settles before. */
    struct CaseTimes
    {
        int seconds, settleMs;
    };

    /** One case: a fresh server, the device plugged or not, the clients started or not, then the window. */
    void runCase (const char* label, const char* device, int numClients, CaseTimes times, const FloorThread& floor,
                  const tavra::test::FakeStatusNotifierWatcher* tray, tavra::bench::Goals& goals, std::optional<double> goal,
                  tavra::test::FakeX11Tray* x11Tray = nullptr)
    {
        const auto traysBefore = tray != nullptr ? tray->getRegisteredItems().size() : 0;
        // The last case's icon has gone with its server.
        if (x11Tray != nullptr)
            pumpMessagesUntil ([&] { return x11Tray->processEvents().empty(); }, 5000);

        const auto dockedBefore = x11Tray != nullptr ? x11Tray->processEvents().size() : 0;
        ServerProgram server;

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

        // Settle: start-up reads and the first sends are not what is measured.
        tavra::test::pumpMessagesFor (times.settleMs);

        const auto m = measure ((int) server.pid, floor.getTid(), times.seconds);
        print (label, m);
        const auto what = std::string (label) + ", server / floor";
        const tavra::bench::SampleFigure ratio { m.floor.cpuNs > 0.0 ? m.serverCpuNs() / m.floor.cpuNs : tavra::bench::noFigure,
                                                 (size_t) m.samplesTaken, (size_t) m.samplesPlanned };

        if (goal)
            goals.atMost (what.c_str(), ratio, *goal, "x");
        else
            goals.expectSamples (ratio.taken, ratio.planned, what.c_str());

        if (numClients > 0)
        {
            const auto received = report.loadFileAsString().fromLastOccurrenceOf ("received ", false, false).getIntValue();
            clients.kill();
            std::printf ("  the clients received %d meter messages\n", received);
            goals.expect (received > 0, "the clients received meters");
        }

        if (! plugged.empty())
            usbaudiosim::Control::overSocket (server.getSimulatorSocket()).execute ("unplug all");
    }
}

int main (int argc, char** argv)
{
    if (argc == 6 && juce::String (argv[1]) == "--clients")
        return runClients (juce::String (argv[2]).getIntValue(), argv[3], juce::String (argv[4]).getIntValue(), juce::File (argv[5]));

    const tavra::bench::Arguments arguments (argc, argv);
    const CaseTimes times { arguments.count (1, 10, 1, 1, 600), arguments.pick (2000, 500) };

    juce::ScopedJuceInitialiser_GUI juce;
    tavra::bench::ScopedQuietLog quiet;
    VirtualDisplay display;
    tavra::bench::Goals goals (arguments);
    FloorThread floor;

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
    runCase ("no device", nullptr, 0, times, floor, trayWatcher, goals, 0.2);
    runCase ("one simulated TAVRA", "tavra", 0, times, floor, trayWatcher, goals, 1.5);
    runCase ("one TAVRA, 16 clients receiving meters", "tavra", 16, times, floor, trayWatcher, goals, std::nullopt);

    // Only an X11 tray on the display (no session bus for a status-notifier tray): the icon docks there.
    {
        tavra::test::TemporaryFolder nowhere;
        tavra::test::ScopedSessionBusAddress noBus ("unix:path=" + nowhere.getFolder().getChildFile ("no-bus").getFullPathName().toStdString());
        tavra::test::FakeX11Tray x11Tray;

        if (x11Tray.isRunning())
        {
            std::printf ("only an X11 tray on the display (no session bus): the tray icon docks a window of its own there\n");
            runCase ("X11 tray, no device", nullptr, 0, times, floor, nullptr, goals, 0.2, &x11Tray);
            runCase ("X11 tray, one simulated TAVRA", "tavra", 0, times, floor, nullptr, goals, 1.5, &x11Tray);
        }
        else
        {
            goals.expect (false, "an X11 tray ran on the display");
        }
    }

    return goals.exitCode();
}
