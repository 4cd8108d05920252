// The control program's start as the user sees it: from the process start to the device bound (its
// "Device bound:" log line), against the real device server with one simulated TAVRA in run-time and
// configuration folders of their own. Ten starts, each with a configuration folder of its own (so each
// has its own log) and each ended before the next, by "exitall" and SIGTERM in turn. It prints the
// median and p95 of the time to the binding and how often each start bound its device.
// Goals: median at most 1 s, one binding per start. It exits with 1 when a goal is missed or a start
// never bound its device. --quick: 2 starts (one of each ending), each run on for 0.5 s, no figure judged.
//
//   scripts/with-test-network.sh build/bin/control_start_bench [starts, default 10] [--quick]

#include "bench/BenchSupport.h"
#include "platform/usbaudio_sim/UsbAudioSimControl.h"
#include "tests/support/SpawnedProgram.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/network/TestNetwork.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using tavra::bench::nowMs;
    using tavra::test::waitUntil;

    constexpr int bindLimitMs = 20000;

    /** A program started with this process's environment (stdout dropped), ended on SIGTERM at the latest. */
    class Process
    {
    public:
        explicit Process (std::vector<std::string> words) : pid (tavra::test::spawnProgram (std::move (words))) {}

        ~Process()
        {
            if (isRunning())
            {
                signal (SIGTERM);

                if (! waitForExit())
                {
                    signal (SIGKILL);
                    ::waitpid (pid, nullptr, 0);
                }
            }
        }

        bool started() const noexcept    { return pid > 0; }
        void signal (int number)         { ::kill (pid, number); }
        bool isRunning() const noexcept  { return pid > 0 && ! ended; }

        bool waitForExit (int timeoutMs = 10000)
        {
            if (isRunning())
                ended = waitUntil ([this] { return ::waitpid (pid, nullptr, WNOHANG) == pid; }, timeoutMs);

            return ! isRunning();
        }

    private:
        pid_t pid = -1;
        bool ended = false;
    };

    /** The newest log of a program under a configuration folder. */
    juce::String readLog (const juce::File& config, const juce::String& pattern)
    {
        auto files = config.getChildFile ("com.maronel.tavra").findChildFiles (juce::File::findFiles, false, pattern);
        files.sort();
        return files.isEmpty() ? juce::String() : files.getLast().loadFileAsString();
    }

    void setVariable (const char* name, const juce::File& folder)
    {
        ::setenv (name, folder.getFullPathName().toRawUTF8(), 1);
    }

    /** One start: its time to the binding (none when it never bound) and how often it bound. */
    struct Start
    {
        std::optional<double> boundAfterMs;
        int bindings = 0;
        bool ended = false;
    };

    /** settleMs: how long the start runs on after its binding, so that a second binding shows in its count. */
    Start runStart (int index, int settleMs)
    {
        // Every start logs into a folder of its own; the server's variables stay as they are.
        tavra::test::TemporaryFolder config;
        setVariable ("XDG_CONFIG_HOME", config.getFolder());

        Start start;
        const auto began = nowMs();
        Process control ({ TAVRA_CONTROL_PROGRAM });

        if (! control.started())
            return start;

        const auto logged = [&] { return readLog (config.getFolder(), "TAVRA_Log_2*.txt"); };

        if (waitUntil ([&] { return logged().contains ("Device bound:"); }, bindLimitMs))
            start.boundAfterMs = nowMs() - began;

        tavra::test::pumpMessagesFor (settleMs);

        if (index % 2 == 0)
        {
            Process quitter ({ TAVRA_CONTROL_PROGRAM, "exitall" });
            quitter.waitForExit();
        }
        else
        {
            control.signal (SIGTERM);
        }

        start.ended = control.waitForExit();
        for (const auto& line : juce::StringArray::fromLines (logged()))
            start.bindings += line.contains ("Device bound:") ? 1 : 0;

        return start;
    }
}

int main (int argc, char** argv)
{
    const tavra::bench::Arguments arguments (argc, argv, { "starts" });
    const int starts = arguments.count (1, 10, 2, 1, 100);
    const int settleMs = arguments.pick (1500, 500);

    juce::ScopedJuceInitialiser_GUI juce;
    tavra::bench::ScopedQuietLog quiet;
    tavra::bench::Goals goals (arguments);

    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "no display: run it under scripts/with-test-network.sh\n");
        return 1;
    }

    // The server and every start share the run-time folder (instance sockets, simulated driver) and
    // the service type; the server and each start have configuration folders of their own.
    tavra::test::TemporaryFolder home, serverConfig, runtime;
    const auto serviceType = tavra::test::makeUniqueServiceType ("_cs");
    const auto simulatorSocket = runtime.getChildFile ("usbaudio-sim.sock").getFullPathName().toStdString();
    setVariable ("HOME", home.getFolder());
    setVariable ("XDG_CONFIG_HOME", serverConfig.getFolder());
    setVariable ("XDG_RUNTIME_DIR", runtime.getFolder());
    ::setenv ("TAVRA_DNSSD_SERVICE_TYPE", serviceType.toRawUTF8(), 1);
    ::setenv ("TAVRA_USBAUDIO_SIM_SOCKET", simulatorSocket.c_str(), 1);

    Process server ({ TAVRA_DEVICE_SERVER_PROGRAM });
    const auto serverLogged = [&] (const char* text)
    {
        return waitUntil ([&] { return readLog (serverConfig.getFolder(), "MDM_Log_2*.txt").contains (text); }, 30000);
    };

    if (! server.started() || ! serverLogged ("Num Connected Devices"))
    {
        goals.expect (false, "the device server started");
        return goals.exitCode();
    }

    // The server creates a device's interface 3 s after its arrival.
    if (usbaudiosim::Control::overSocket (simulatorSocket).plug ("tavra").empty() || ! serverLogged ("Initialised device"))
    {
        goals.expect (false, "the device server took the simulated TAVRA");
        return goals.exitCode();
    }

    std::printf ("TAVRA Control, %d starts against MaronelDeviceManager with one simulated TAVRA\n", starts);
    std::vector<double> times;
    int notBoundOnce = 0;

    for (int i = 0; i < starts; ++i)
    {
        const auto start = runStart (i, settleMs);
        std::printf ("  start %2d: bound after %s, bound %d time(s), ended by %s%s\n", i + 1,
                     start.boundAfterMs ? tavra::bench::formatFigure (*start.boundAfterMs, "ms").c_str() : "never",
                     start.bindings, i % 2 == 0 ? "exitall" : "SIGTERM", start.ended ? "" : " (did not end)");
        std::fflush (stdout);

        if (start.boundAfterMs)
            times.push_back (*start.boundAfterMs);

        notBoundOnce += start.bindings == 1 ? 0 : 1;
        goals.expect (start.ended, "every start ended when asked to");
    }

    if (! times.empty())
        std::printf ("  start to bound: median %s ms, p95 %s ms (%zu of %d starts bound)\n", tavra::bench::formatFigure (tavra::bench::median (times)).c_str(),
                     tavra::bench::formatFigure (tavra::bench::percentile (times, 0.95)).c_str(), times.size(), starts);

    goals.atMost ("median start to bound", tavra::bench::percentileOf (times, 0.5, (size_t) starts), 1000.0, "ms");
    goals.atMost ("starts that did not bind exactly once", notBoundOnce, 0.0, "starts");

    usbaudiosim::Control::overSocket (simulatorSocket).execute ("unplug all");
    return goals.exitCode();
}
