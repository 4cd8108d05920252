// Time from a server controller's start to a client's node for it being connected: DNS-SD
// registration, browse and resolve, then the TCP connection and the Announces both ways.
// Prints every run and the median; exits with 1 when a run's client never got connected. --quick: 2 runs.
//
//   scripts/with-test-network.sh build/bin/discovery_bench [runs, default 7] [--quick]

#include "bench/BenchSupport.h"
#include "shared/network/controller/NetworkController.h"
#include "tests/support/network/TestNetwork.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <vector>

using namespace maronel::network;
using tavra::test::hasDefaultRoute;

namespace
{
    /** Connects to every server it hears of and notes when one is connected. */
    struct ConnectingListener : public INodeStateManager::Listener
    {
        explicit ConnectingListener (NetworkController& c) : controller (c)   { controller.getNodeStateManager().addListener (this); }
        ~ConnectingListener() override                                        { controller.getNodeStateManager().removeListener (this); }

        void nodeAdded (INode* node) override
        {
            juce::MessageManager::callAsync ([this, id = node->getId()]
            {
                if (auto* n = controller.getNodeStateManager().getNode (id))
                    n->connect();
            });
        }

        void nodeConnected (INode*) override    { connectedAt = tavra::bench::nowMs(); }

        NetworkController& controller;
        double connectedAt = 0;
    };

    /** One run, in milliseconds; negative when the client never got connected. */
    double measureOnce (int run)
    {
        NetworkControllerConfig config;
        config.serviceType = tavra::test::makeUniqueServiceType ("_b");
        config.udpPort = 0;

        NetworkController client (config, { 2, NodeType::ControlClient, "bench client" });
        ConnectingListener listener (client);
        client.start();

        NetworkController server (config, { 1, NodeType::Server, "MDM (bench " + juce::String (run) + ")" });

        const auto startedAt = tavra::bench::nowMs();
        server.start();

        tavra::test::pumpMessagesUntil ([&] { return listener.connectedAt != 0; }, 20000);

        return listener.connectedAt == 0 ? -1.0 : listener.connectedAt - startedAt;
    }
}

int main (int argc, char** argv)
{
    const tavra::bench::Arguments arguments (argc, argv, { "runs" });
    const auto runs = arguments.count (1, 7, 2);

    if (hasDefaultRoute())
    {
        std::fprintf (stderr, "Run inside the private test network: scripts/with-test-network.sh %s\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::Logger::setCurrentLogger (nullptr);

    std::vector<double> times;
    tavra::bench::Goals goals (arguments);

    for (int run = 0; run < runs; ++run)
    {
        const auto ms = measureOnce (run);
        std::printf ("run %d: %s\n", run + 1, ms < 0 ? "not connected within 20 s" : tavra::bench::formatFigure (ms, "ms").c_str());
        std::fflush (stdout);

        if (ms >= 0)
            times.push_back (ms);
    }

    goals.expectSamples (times.size(), (size_t) runs, "runs whose client got connected");

    if (times.empty())
        return 1;

    using tavra::bench::formatFigure;
    std::printf ("server start to client connected: median %s ms over %d runs (min %s, max %s)\n",
                 formatFigure (tavra::bench::median (times)).c_str(), (int) times.size(), formatFigure (tavra::bench::percentile (times, 0.0)).c_str(),
                 formatFigure (tavra::bench::percentile (times, 1.0)).c_str());
    return goals.exitCode();
}
