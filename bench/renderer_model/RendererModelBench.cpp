// The renderer link through the device server, in one process: the device server with its renderers and
// a simulated TAVRA, 16 loopback clients, and the fake renderer advertised on the test network.
//  - wake-ups of the renderers' threads while no renderer is on the network (they must sleep);
//  - p50/p99 of the renderer pushing another active layout until the device holds it in control 11 and
//    every one of 16 clients holds it as "MonFrmt"; goal p99 at most 10 ms;
//  - p50/p99 of a front-panel change of control 11 until the renderer has received the write request;
//    goal p99 at most 10 ms.
// Changes are isolated: the next once the last has settled and every coalescing window has closed.
// It exits with 1 when a goal is missed or samples are lost. --quick: 10 samples, 1 s of rest, no figure
// judged.
//
//   scripts/with-test-network.sh build/bin/renderer_model_bench [samples, default 200] [--quick]

#include "bench/BenchSimulatedDevice.h"
#include "bench/BenchSupport.h"
#include "device_server/renderer/DeviceServerRenderers.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/network/sync/ThrottledValueTreeSynchroniser.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/models/UsbDeviceServer.h"
#include "tests/support/renderer/FakeRenderer.h"
#include "tests/support/renderer/RendererAdvertisement.h"
#include "tests/support/renderer/ThreadWakeups.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

namespace
{
    using tavra::bench::nowMs;
    using tavra::bench::percentileOf;
    using tavra::test::pumpMessagesUntil;

    const std::string instanceId = "USB\\SIM\\TAVRA-RENDERER-BENCH";
    const std::vector<std::string> names { "[1] 2.0", "[2] 5.1", "[3] 5.1.2", "[4] 5.1.4", "[5] 7.1", "[6] 7.1.2", "[7] 7.1.4", "[8] 9.1.6" };

    Dolby::Comms::MonitoringSpeakerLayout layoutWithActive (int active)
    {
        return tavra::test::FakeRenderer::switchableLayout (names, active);
    }

    std::set<pid_t> threadsOfThisProcess()
    {
        std::set<pid_t> threads;

        for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
            threads.insert ((pid_t) std::stol (entry.path().filename().string()));

        return threads;
    }

    std::string threadName (pid_t thread)
    {
        std::ifstream comm ("/proc/self/task/" + std::to_string (thread) + "/comm");
        std::string name;
        std::getline (comm, name);
        return name;
    }

    juce::ValueTree parameterOf (const tavra::test::TestClient& client, const juce::String& name)
    {
        const auto state = client.getFirstMirror().getChildWithName ("Devices").getChildWithName ("Device").getChildWithName ("State");
        return shared::tree::findChildParameter (state.getChildWithName ("Renderers"), name);
    }

    juce::String activeLayoutBytes (int index)
    {
        const auto raw = (std::int32_t) index;
        return juce::String::toHexString (&raw, 4, 0);
    }

    void waitForWindowsToClose()
    {
        tavra::test::pumpMessagesFor (shared::ThrottledValueTreeSynchroniser::flushIntervalMs + 20);
    }
}

int main (int argc, char** argv)
{
    const tavra::bench::Arguments arguments (argc, argv, { "samples" });
    const int samples = arguments.count (1, 200, 10, 10, 100000);
    const int restMs = arguments.pick (3000, 1000);

    juce::ScopedJuceInitialiser_GUI juce;
    tavra::bench::ScopedQuietLog quiet;
    tavra::bench::ScopedConfigHome configHome;
    tavra::bench::Goals goals (arguments);

    tavra::test::SimulatedUsbAudio simulator;

    if (tavra::bench::plugSimulatedTavra (simulator, instanceId) == nullptr)
        return 1;

    tavra::test::FakeRenderer renderer;
    renderer.confirmWrites (true);
    renderer.setLayout (layoutWithActive (0));
    const auto rendererType = tavra::test::makeUniqueServiceType ("_dlb").toStdString();

    // The renderers' threads with nothing on the network to find.
    const auto before = threadsOfThisProcess();
    auto renderers = std::make_unique<DeviceServerRenderers> (DolbyRenderer::Settings { rendererType, renderer.getAddress().port });
    std::vector<pid_t> rendererThreads;

    // The discovery thread starts last; its name is longer than a thread name may be, so it goes unseen.
    const auto started = [&] (const char* name)
    {
        for (auto t : threadsOfThisProcess())
            if (threadName (t) == name)
                return true;

        return false;
    };

    tavra::test::waitUntil ([&] { return started ("Renderer Dial"); });

    // The first answers of a new browse come in over the first seconds.
    juce::Thread::sleep (restMs);

    for (auto t : threadsOfThisProcess())
        if (! before.contains (t))
            rendererThreads.push_back (t);

    long long idleBefore = 0, idleAfter = 0;
    std::map<pid_t, long long> each;

    for (auto t : rendererThreads)
    {
        each[t] = tavra::test::threadWakeups (t);
        idleBefore += each[t];
    }

    juce::Thread::sleep (restMs);

    for (auto t : rendererThreads)
    {
        idleAfter += tavra::test::threadWakeups (t);
        std::printf ("  thread %d %s: %s\n", (int) t, threadName (t).c_str(),
                     tavra::bench::formatFigure ((double) (tavra::test::threadWakeups (t) - each[t])).c_str());
    }

    std::printf ("%-60s %s wake-ups in %s s (%zu threads)\n", "renderers' threads, no renderer on the network:",
                 tavra::bench::formatFigure ((double) (idleAfter - idleBefore)).c_str(), tavra::bench::formatFigure (restMs / 1000.0).c_str(),
                 rendererThreads.size());
    goals.expectSamples (rendererThreads.size(), 4, "renderer threads found (discovery, link, send, dial)");
    goals.atMost ("wake-ups of the renderers' threads with no renderer", (double) (idleAfter - idleBefore), 0, "wake-ups");

    // The device server with 16 clients, and the renderer on the network.
    const auto serviceType = tavra::test::makeUniqueServiceType ("_rb");
    auto server = std::make_unique<tavra::test::UsbDeviceServer> (serviceType, UsbDeviceManager::Settings { &simulator.getDeviceList(), false });
    std::vector<std::unique_ptr<tavra::test::TestClient>> clients;

    for (int i = 0; i < 16; ++i)
        clients.push_back (std::make_unique<tavra::test::TestClient> (serviceType, tavra::test::makeUniqueNodeId()));

    tavra::test::RendererAdvertisement advertisement (rendererType, renderer.getAddress().port, "Bench Renderer");

    const auto everyClient = [&] (const std::function<bool (const tavra::test::TestClient&)>& holds)
    {
        return std::all_of (clients.begin(), clients.end(), [&] (const auto& c) { return holds (*c); });
    };

    // A target found and chosen by a client: the link stands once every client has the format.
    if (! pumpMessagesUntil ([&] { return everyClient ([] (const auto& c) { return parameterOf (c, "Trgt").isValid(); })
                                          && server->server.getDevicesTree().getChild (0).getChildWithName ("VMs").getChildWithProperty ("vmId", 3).getNumChildren() == 3; }, 30000))
    {
        std::fprintf (stderr, "the renderer was never offered as a target\n");
        return 1;
    }

    parameterOf (*clients[0], "Trgt").setProperty ("value", 1, nullptr);

    if (! pumpMessagesUntil ([&] { return everyClient ([] (const auto& c) { return parameterOf (c, "MonFrmt").isValid(); }); }, 30000))
    {
        std::fprintf (stderr, "the renderer's layouts never reached every client\n");
        return 1;
    }

    waitForWindowsToClose();
    const juce::String activeControl = juce::String (instanceId) + " 60 11 0";
    int active = 0;

    // Renderer -> device and 16 clients.
    {
        std::vector<double> times;

        for (int i = 0; i < samples; ++i)
        {
            active = (active + 1) % (int) names.size();
            const auto expected = activeLayoutBytes (active);
            const auto start = nowMs();
            renderer.pushLayout (layoutWithActive (active));

            const auto arrived = pumpMessagesUntil ([&]
            {
                return juce::String (simulator.execute ("get " + activeControl).text).trim() == expected
                    && everyClient ([&] (const auto& c) { return (int) parameterOf (c, "MonFrmt")["value"] == active; });
            }, 5000);

            if (! arrived)
                break;

            times.push_back (nowMs() - start);
            waitForWindowsToClose();
        }

        tavra::bench::printSpread ("renderer layout -> control 11 and MonFrmt at 16 clients:", times, (size_t) samples);
        goals.atMost ("renderer layout -> device and 16 clients, p99", percentileOf (times, 0.99, (size_t) samples), 10.0, "ms");
    }

    // Front panel -> the renderer's write request.
    {
        std::vector<double> times;

        for (int i = 0; i < samples; ++i)
        {
            active = (active + 1) % (int) names.size();
            const auto requests = renderer.getRequestedLayouts().size();
            const auto start = nowMs();
            simulator.execute ("set " + activeControl + " " + activeLayoutBytes (active));

            if (! pumpMessagesUntil ([&] { return renderer.getRequestedLayouts().size() > requests; }, 5000))
                break;

            times.push_back (nowMs() - start);

            // The renderer's confirmation settles everywhere before the next change.
            if (! pumpMessagesUntil ([&] { return everyClient ([&] (const auto& c) { return (int) parameterOf (c, "MonFrmt")["value"] == active; }); }, 5000))
                break;

            waitForWindowsToClose();
        }

        tavra::bench::printSpread ("front-panel layout -> the renderer's write request:", times, (size_t) samples);
        goals.atMost ("front-panel layout -> renderer, p99", percentileOf (times, 0.99, (size_t) samples), 10.0, "ms");
    }

    clients.clear();
    server.reset();
    renderers.reset();
    return goals.exitCode();
}
