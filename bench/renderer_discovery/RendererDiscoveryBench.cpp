// The renderer discovery on the private network's Avahi daemon, beside the floor of DNS-SD itself:
//  - floor: from registering a service to a plain browse-and-resolve having it, and from withdrawing it to
//    the browse reporting it gone (the daemon holds a withdrawn record for a second);
//  - ours: from advertising the fake renderer to "found", and from withdrawing it after it stopped
//    listening to "lost";
//  - wake-ups of the discovery thread in 2 s with nothing advertised.
// Exits with 1 when a goal is missed or a run loses its sample. --quick: 1 run, 0.5 s of rest, no figure
// judged.
//
//   scripts/with-test-network.sh build/bin/renderer_discovery_bench [runs, default 5] [--quick]

#include "bench/BenchSupport.h"
#include "device_server/renderer/comms/discovery/ServerDiscovery.h"
#include "shared/network/discovery/DnsSdBrowser.h"
#include "tests/support/network/TestNetwork.h"
#include "tests/support/renderer/FakeRenderer.h"
#include "tests/support/renderer/ThreadWakeups.h"
#include "tests/support/renderer/RendererAdvertisement.h"

#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>

namespace
{
    using tavra::bench::nowMs;


    /** The discovery on a thread of its own, noting when it last reported. */
    struct TimedDiscovery : Dolby::Comms::ServerDiscovery
    {
        explicit TimedDiscovery (const std::string& type) : ServerDiscovery (type)
        {
            thread = std::thread ([this] { threadId = ::gettid(); run(); });
        }

        ~TimedDiscovery() override
        {
            stop();
            thread.join();
        }

        void serverFound (const Dolby::Comms::Address&) override    { foundAt = nowMs(); }
        void serverLost (const Dolby::Comms::Address&) override     { lostAt = nowMs(); }

        std::atomic<double> foundAt { 0 }, lostAt { 0 };
        std::atomic<pid_t> threadId { 0 };
        std::thread thread;
    };

    /** A plain DNS-SD browse and resolve: the floor. */
    struct FloorBrowse : maronel::network::DnsSdBrowser::Listener
    {
        explicit FloorBrowse (const std::string& type) : browser (type, *this)
        {
            browser.beginBrowsing();
            thread = std::thread ([this] { while (! stopping) browser.browse (20); });
        }

        ~FloorBrowse() override
        {
            stopping = true;
            thread.join();
        }

        void instanceAdded (const maronel::network::DnsSdInstance&) override    { addedAt = nowMs(); }
        void instanceRemoved (const juce::String&) override                    { removedAt = nowMs(); }

        maronel::network::DnsSdBrowser browser;
        std::atomic<double> addedAt { 0 }, removedAt { 0 };
        std::atomic<bool> stopping { false };
        std::thread thread;
    };

    bool waitFor (const std::atomic<double>& at)
    {
        return tavra::test::waitUntil ([&] { return at.load() != 0; }, 10000);
    }
}

int main (int argc, char** argv)
{
    const tavra::bench::Arguments arguments (argc, argv, { "runs" });
    const int runs = arguments.count (1, 5, 1);
    const int restMs = arguments.pick (2000, 500);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    tavra::bench::Goals goals (arguments);

    {
        TimedDiscovery idle (tavra::test::makeUniqueServiceType ("_i").toStdString());
        tavra::test::waitUntil ([&] { return idle.threadId != 0; });
        // The daemon's first answers to a new browse (cache exhausted, all for now) come within a second or so.
        std::this_thread::sleep_for (std::chrono::milliseconds (restMs));
        const auto before = tavra::test::threadWakeups (idle.threadId);
        std::this_thread::sleep_for (std::chrono::milliseconds (restMs));
        const auto woken = tavra::test::threadWakeups (idle.threadId) - before;
        std::printf ("discovery thread with nothing advertised: %s wake-ups in %s s\n", tavra::bench::formatFigure ((double) woken).c_str(),
                     tavra::bench::formatFigure (restMs / 1000.0).c_str());
        goals.atMost ("wake-ups of the discovery thread with nothing advertised", (double) woken, 0, "wake-ups");
    }

    // Both watch the same registration, so that the daemon's random announcing delays count alike.
    std::vector<double> floorFound, floorGone, found, lost, extraFound, extraLost;

    for (int run = 0; run < runs; ++run)
    {
        const auto type = tavra::test::makeUniqueServiceType ("_b").toStdString();
        FloorBrowse floor (type);
        TimedDiscovery discovery (type);
        auto renderer = std::make_unique<tavra::test::FakeRenderer>();
        const auto start = nowMs();
        auto advertised = std::make_unique<tavra::test::RendererAdvertisement> (type, renderer->getAddress().port, "Bench");

        if (waitFor (floor.addedAt) && waitFor (discovery.foundAt))
        {
            floorFound.push_back (floor.addedAt - start);
            found.push_back (discovery.foundAt - start);
            extraFound.push_back (discovery.foundAt - floor.addedAt);
        }

        renderer.reset();
        const auto withdrawn = nowMs();
        advertised.reset();

        if (waitFor (floor.removedAt) && waitFor (discovery.lostAt))
        {
            floorGone.push_back (floor.removedAt - withdrawn);
            lost.push_back (discovery.lostAt - withdrawn);
            extraLost.push_back (discovery.lostAt - floor.removedAt);
        }
    }

    if (! found.empty() && ! lost.empty())
    {
        const auto median = [] (const std::vector<double>& times) { return tavra::bench::formatFigure (tavra::bench::median (times)); };
        std::printf ("floor: registered -> resolved median %s ms, withdrawn -> gone median %s ms (%zu and %zu of %d runs)\n",
                     median (floorFound).c_str(), median (floorGone).c_str(), found.size(), lost.size(), runs);
        std::printf ("ours:  advertised -> found    median %s ms, withdrawn -> lost median %s ms\n", median (found).c_str(), median (lost).c_str());
        std::printf ("ours beyond the floor: found median %s ms, lost median %s ms\n", median (extraFound).c_str(), median (extraLost).c_str());
    }

    // The probe's connect over loopback costs well under a millisecond; the rest is the loop's turn.
    goals.atMost ("advertised to found beyond the floor, median", tavra::bench::percentileOf (extraFound, 0.5, (size_t) runs), 20, "ms");
    goals.atMost ("withdrawn (not listening) to lost, median", tavra::bench::percentileOf (lost, 0.5, (size_t) runs),
                  std::max (1000.0, tavra::bench::median (floorGone) + 20), "ms");
    return goals.exitCode();
}
