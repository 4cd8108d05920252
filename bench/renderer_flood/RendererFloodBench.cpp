// The device server program under a renderer's flood: the real MaronelDeviceManager with a simulated TAVRA
// (no control program), linked by a network client to the fake renderer found by DNS-SD, which then writes
// layout updates as fast as a renderer gone wrong would (up to 1 M a second for 20 s, the active layout going
// round seven of its eight layouts) and ends with the eighth. It prints:
//  - the server's resident memory before the flood and at its highest during it; goal: at most 10 MB more;
//  - a client started 2 s into the flood until it holds the device's whole tree (its renderer node with
//    "MonFrmt"); goal: at most 1 s;
//  - the flood's end until its last layout is shown, at the device (control 11) and as "MonFrmt" at the
//    linking client; checked: it is shown;
//  - the updates the renderer wrote and their rate, and the server's processor time during the flood.
// It exits with 1 when a goal is missed or a check fails. --quick: 2 s of flood, the client started 0.5 s
// in, no figure judged.
//
//   scripts/with-test-network.sh build/bin/renderer_flood_bench [seconds of flood, default 20] [--quick]

#include "bench/BenchSupport.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/e2e/WholeSystemRun.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/renderer/FakeRenderer.h"
#include "tests/support/renderer/RendererAdvertisement.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace
{
    using tavra::bench::nowMs;
    using tavra::test::pumpMessagesUntil;

    const std::vector<std::string> names { "[1] 2.0", "[2] 5.1", "[3] 5.1.2", "[4] 5.1.4", "[5] 7.1", "[6] 7.1.2", "[7] 7.1.4", "[8] 9.1.6" };
    constexpr int lastActive = 7;

    Dolby::Comms::MonitoringSpeakerLayout layoutWithActive (int active)
    {
        return tavra::test::FakeRenderer::switchableLayout (names, active);
    }

    /** A process's resident memory in MB (VmRSS), or a negative number when it cannot be read. */
    double residentMegabytes (pid_t pid)
    {
        std::ifstream status ("/proc/" + std::to_string (pid) + "/status");

        for (std::string line; std::getline (status, line);)
            if (line.rfind ("VmRSS:", 0) == 0)
                return std::stod (line.substr (6)) / 1024.0;

        return -1.0;
    }

    /** The highest resident memory of a process while it lives, read every 20 ms on a thread of its own. */
    class PeakMemory
    {
    public:
        explicit PeakMemory (pid_t p) : pid (p), thread ([this] { run(); }) {}

        ~PeakMemory()
        {
            stopping = true;
            thread.join();
        }

        double getPeakMegabytes() const     { return peak.load(); }

    private:
        void run()
        {
            while (! stopping)
            {
                peak = std::max (peak.load(), residentMegabytes (pid));
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
        }

        const pid_t pid;
        std::atomic<double> peak { 0.0 };
        std::atomic<bool> stopping { false };
        std::thread thread;
    };

    juce::ValueTree deviceOf (const tavra::test::TestClient& client)
    {
        return client.getFirstMirror().getChildWithName ("Devices").getChildWithName ("Device");
    }

    juce::ValueTree rendererParameter (const tavra::test::TestClient& client, const juce::String& name)
    {
        return shared::tree::findChildParameter (deviceOf (client).getChildWithName ("State").getChildWithName ("Renderers"), name);
    }
}

int main (int argc, char** argv)
{
    const tavra::bench::Arguments arguments (argc, argv, { "flood-seconds" });
    const int floodMs = 1000 * arguments.count (1, 20, 2, 1, 600);
    const int clientAfterMs = arguments.pick (2000, 500);

    juce::ScopedJuceInitialiser_GUI juce;
    tavra::bench::ScopedQuietLog quiet;
    tavra::bench::Goals goals (arguments);

    tavra::test::FakeRenderer renderer;
    renderer.confirmWrites (true);
    renderer.setLayout (layoutWithActive (0));

    tavra::test::WholeSystemRun run;
    run.serverEnvironment.push_back ("TAVRA_RENDERER_SERVICE_TYPE=" + run.rendererServiceType.toStdString());
    run.serverEnvironment.push_back ("TAVRA_RENDERER_PORT=" + std::to_string (renderer.getAddress().port));
    tavra::test::RendererAdvertisement advertisement (run.rendererServiceType.toStdString(), renderer.getAddress().port, "Flooding Renderer");

    if (! run.startServer() || ! run.plugTavra())
    {
        std::fprintf (stderr, "the device server did not start with its TAVRA\n");
        return 1;
    }

    // A client picks the renderer found on the network, as the RENDERER tab does.
    tavra::test::TestClient linking (run.serviceType, tavra::test::makeUniqueNodeId());
    const auto targets = [&] { return deviceOf (linking).getChildWithName ("VMs").getChildWithProperty ("vmId", 3).getNumChildren(); };

    if (! pumpMessagesUntil ([&] { return targets() == 3 && rendererParameter (linking, "Trgt").isValid(); }))
    {
        std::fprintf (stderr, "the renderer was never offered as a target\n");
        return 1;
    }

    rendererParameter (linking, "Trgt").setProperty ("value", 1, nullptr);

    if (! pumpMessagesUntil ([&] { return rendererParameter (linking, "MonFrmt").isValid(); }))
    {
        std::fprintf (stderr, "the renderer's layouts never reached the client\n");
        return 1;
    }

    // Settled: the link's first exchanges are not what is measured.
    tavra::test::pumpMessagesFor (1000);
    const auto server = run.server.getProcessId();
    const auto before = residentMegabytes (server);

    tavra::test::FakeRenderer::Flood flood;

    for (int active = 0; active < lastActive; ++active)
        flood.frames.push_back (tavra::test::FakeRenderer::layoutUpdate (layoutWithActive (active)));

    flood.last = tavra::test::FakeRenderer::layoutUpdate (layoutWithActive (lastActive));
    flood.duration = std::chrono::milliseconds (floodMs);

    double peak = 0.0, treeMs = tavra::bench::noFigure, shownMs = tavra::bench::noFigure;
    std::size_t written = 0;
    bool shown = false;

    {
        PeakMemory memory (server);
        const auto cpuBefore = tavra::bench::processCpuSecondsOf (server);
        const auto floodStart = nowMs();
        renderer.startFlood (flood);

        // Another client comes while the flood goes on.
        tavra::test::pumpMessagesFor (clientAfterMs);
        const auto clientStart = nowMs();
        tavra::test::TestClient late (run.serviceType, tavra::test::makeUniqueNodeId());

        if (pumpMessagesUntil ([&] { return rendererParameter (late, "MonFrmt").isValid(); }, 60000))
            treeMs = nowMs() - clientStart;
        else
            std::printf ("  the client started during the flood had no whole tree after 60 s\n");

        // The flood writes from its own thread; the message loop runs meanwhile.
        pumpMessagesUntil ([&] { return nowMs() - floodStart >= floodMs; }, floodMs + 1000);
        written = renderer.waitForFloodEnd();
        const auto floodEnd = nowMs();
        using tavra::bench::formatFigure;
        std::printf ("%-60s %s of a core\n", "device server's processor time during the flood:",
                     formatFigure (100.0 * (tavra::bench::processCpuSecondsOf (server) - cpuBefore) * 1000.0 / (floodEnd - floodStart), "%").c_str());
        std::printf ("%-60s %s in %s s (%s a second)\n", "layout updates the renderer wrote:", formatFigure ((double) written).c_str(),
                     formatFigure ((floodEnd - floodStart) / 1000.0).c_str(),
                     formatFigure ((double) written * 1000.0 / std::max<double> (floodMs, floodEnd - floodStart)).c_str());

        const auto lastAtDevice = juce::String::toHexString (&lastActive, 4, 0);
        shown = pumpMessagesUntil ([&]
        {
            return juce::String (run.getAtDevice (60, 11, 0)).trim() == lastAtDevice && (int) rendererParameter (linking, "MonFrmt")["value"] == lastActive;
        }, 120000);

        if (shown)
            shownMs = nowMs() - floodEnd;

        peak = memory.getPeakMegabytes();
    }

    using tavra::bench::formatFigure;
    std::printf ("%-60s %s MB before, %s MB at most during the flood, %s MB now\n", "device server's resident memory:",
                 formatFigure (before).c_str(), formatFigure (peak).c_str(), formatFigure (residentMegabytes (server)).c_str());
    goals.atMost ("device server's memory growth during the flood", peak - before, 10.0, "MB");
    goals.atMost ("a client started during the flood until it holds the whole tree", treeMs, 1000.0, "ms");
    std::printf ("%-60s %s ms\n", "the flood's end until its last layout is shown:", formatFigure (shownMs).c_str());
    goals.expect (shown, "the flood's last layout is shown at the device and at the client");
    goals.expect (written > 0, "the renderer flooded");
    return goals.exitCode();
}
