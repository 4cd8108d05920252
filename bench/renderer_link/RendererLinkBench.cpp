// The renderer link against the fake renderer on loopback:
//  - time from the renderer writing a layout update to the client's callback having reached the message
//    thread (posted there, as the device server's renderer does), p50 and p99 of every sample;
//  - wake-ups of the link's two threads while no renderer is connected (they wait on their own signals,
//    so they must not wake at all).
// Exits with 1 when a goal is missed or samples are lost. --quick: 50 samples, 0.5 s of rest, no figure
// judged.
//
//   scripts/with-test-network.sh build/bin/renderer_link_bench [samples, default 2000] [--quick]

#include "bench/BenchSupport.h"
#include "device_server/renderer/comms/client/Client.h"
#include "tests/support/renderer/FakeRenderer.h"
#include "tests/support/renderer/ThreadWakeups.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace Dolby::Comms;

namespace
{
    /** A client whose layouts are posted to the message thread, with its threads' ids known. */
    struct BenchClient : Client
    {
        BenchClient() : Client ("Maronel TAVRA")
        {
            connectionThread = std::thread ([this] { connectionId = ::gettid(); runConnection(); });
            sendThread = std::thread ([this] { sendId = ::gettid(); runSend(); });
        }

        ~BenchClient() override
        {
            stop();
            connectionThread.join();
            sendThread.join();
        }

        void onMonitoringSpeakerLayout (const MonitoringSpeakerLayout& layout, std::uint32_t) override
        {
            juce::MessageManager::callAsync ([this, active = layout.activeLayout]
            {
                const std::lock_guard<std::mutex> lock (mutex);
                arrivedAt = tavra::bench::nowMs();
                lastActive = active;
                arrived.notify_all();
            });
        }

        /** Waits (off the message thread) for a layout with that active index to reach the message thread. */
        bool waitForActive (int active)
        {
            std::unique_lock<std::mutex> lock (mutex);
            return arrived.wait_for (lock, std::chrono::seconds (5), [&] { return lastActive == active; });
        }

        void onAccessError (std::uint32_t, std::uint32_t) override {}
        void onWriteInfo (std::uint32_t, const std::vector<std::uint32_t>&, std::uint32_t) override {}
        void onStatus (int) override {}
        void onDisconnected (bool) override {}

        std::atomic<pid_t> connectionId { 0 }, sendId { 0 };
        std::mutex mutex;
        std::condition_variable arrived;
        double arrivedAt = 0;
        int lastActive = -1;
        std::thread connectionThread, sendThread;
    };

    MonitoringSpeakerLayout layoutWithActive (int active)
    {
        MonitoringSpeakerLayout layout;
        layout.availableLayouts = { "2.0", "5.1", "5.1.2", "5.1.4", "7.1", "7.1.2", "7.1.4", "9.1.6" };
        layout.activeLayout = active;
        layout.isSwitchable = true;
        return layout;
    }
}

int main (int argc, char** argv)
{
    const tavra::bench::Arguments arguments (argc, argv, { "samples" });
    const int samples = arguments.count (1, 2000, 50);
    const int restMs = arguments.pick (2000, 500);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    tavra::bench::Goals goals (arguments);

    {
        // Idle: threads started, nothing connected.
        BenchClient idle;
        tavra::test::waitUntil ([&] { return idle.connectionId != 0 && idle.sendId != 0; });
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        const auto before = tavra::test::threadWakeups (idle.connectionId) + tavra::test::threadWakeups (idle.sendId);
        std::this_thread::sleep_for (std::chrono::milliseconds (restMs));
        const auto woken = tavra::test::threadWakeups (idle.connectionId) + tavra::test::threadWakeups (idle.sendId) - before;
        std::printf ("renderer link threads with no renderer: %s wake-ups in %s s\n", tavra::bench::formatFigure ((double) woken).c_str(),
                     tavra::bench::formatFigure (restMs / 1000.0).c_str());
        goals.atMost ("wake-ups of the link's threads with no renderer", (double) woken, 0, "wake-ups");
    }

    tavra::test::FakeRenderer renderer;
    BenchClient client;
    renderer.setLayout (layoutWithActive (0));
    std::vector<double> latencies;

    // The message thread runs its loop as the device server's does (blocking until a message comes); the
    // renderer is driven from a thread of its own.
    tavra::bench::runMessageLoopWhile ([&]
    {
        client.connect (renderer.getAddress());
        goals.expect (client.waitForStatus (tavra::test::waitLimitMs) == 1, "the client connected to the fake renderer");
        client.subscribe (MonitoringSpeakerLayout::typeId);
        goals.expect (client.waitForActive (0), "the subscription brought the layout");

        for (int i = 1; i <= samples; ++i)
        {
            const auto active = i % 8;
            const auto sentAt = tavra::bench::nowMs();
            renderer.pushLayout (layoutWithActive (active));

            if (! client.waitForActive (active))
                break;

            const std::lock_guard<std::mutex> lock (client.mutex);
            latencies.push_back (client.arrivedAt - sentAt);
        }
    });

    tavra::bench::printSpread ("renderer update -> callback on the message thread over loopback:", latencies, (size_t) samples);
    goals.atMost ("renderer update to message-thread callback, p99", tavra::bench::percentileOf (latencies, 0.99, (size_t) samples), 2.0, "ms");

    client.disconnect();
    client.waitUntilDisconnected();
    return goals.exitCode();
}
