// Prints what peers on this machine cost the device server:
//   - the look-up of who owns a socket's peer (PeerLocation::of, once per socket that arrives) with
//     100, 1000 and 3000 loopback connections open, beside one pass over /proc/net/tcp (what each
//     look-up cost when it scanned the kernel's table);
//   - a client's time from its start to its tree (the server's whole tree mirrored) while this user's
//     processes open 1500 silent sockets at 150 a second, and while another user (nobody; needs root)
//     holds 1000 silent loopback connections.
// Goals: look-up p99 at most 0.5 ms with 3000 connections; every client's tree within 1 s. It exits
// with 1 when one is missed or a client never gets its tree. --quick: fewer sockets, no figure judged.
//
//   local_peers_bench [clients per flood, default 10] [--quick]
//
// Opens sockets on the loopback only; run it inside scripts/with-test-network.sh.

#include "bench/BenchSupport.h"
#include "device_server/app/NetworkDeviceServer.h"
#include "device_server/app/RemoteClientApproval.h"
#include "shared/model/devices/CommandManager.h"
#include "shared/model/devices/DeviceManager.h"
#include "shared/network/tcp/PeerLocation.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/network/OtherUserConnection.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace maronel::network;
using tavra::bench::nowMs;

namespace
{
    constexpr double treeGoalMs = 1000.0;

    /** Loopback connections to a listener of this process: both ends of each, open. */
    struct OpenConnections
    {
        explicit OpenConnections (int count)
        {
            listener.createListener (0, "127.0.0.1");

            for (int i = 0; i < count; ++i)
            {
                auto client = std::make_unique<juce::StreamingSocket>();

                if (! client->connect ("127.0.0.1", listener.getBoundPort(), 3000))
                    break;

                std::unique_ptr<juce::StreamingSocket> accepted (listener.waitForNextConnection());

                if (accepted == nullptr)
                    break;

                clients.push_back (std::move (client));
                servers.push_back (std::move (accepted));
            }
        }

        juce::StreamingSocket listener;
        std::vector<std::unique_ptr<juce::StreamingSocket>> clients, servers;
    };

    /** One pass over the kernel's IPv4 TCP table, as a scanning look-up makes. */
    size_t readTcpTable()
    {
        std::ifstream in ("/proc/net/tcp");
        std::string line;
        size_t lines = 0;

        while (std::getline (in, line))
            ++lines;

        return lines;
    }

    /** The device server's network side as the application wires it, its approval asking nobody. */
    struct Server
    {
        Server()
            : approval ([this] (const juce::String& peer, bool accept) { controller.resolvePendingConnection (peer, accept); },
                        [] (const juce::String&, RemoteClientApproval::AnswerCallback) {}),
              controller (tavra::test::makeControllerConfig (tavra::test::makeUniqueServiceType(), 500),
                          { tavra::test::makeUniqueNodeId(), NodeType::Server, "MDM (bench)" },
                          [this] (juce::StreamingSocket* s) { return approval.handleConnectionRequest (s); }),
              commands (controller.getMessageClientMap()),
              devices (controller, &commands),
              server (controller)
        {
            approval.setQuestionTimeout (3600 * 1000);
            server.setDeviceManager (&devices);
            controller.start();
        }

        ~Server()   { controller.stop(); }

        /** Milliseconds from a new client's start to its mirror of the whole tree; -1 when it never has it. */
        double timeToTree()
        {
            const auto start = nowMs();
            tavra::test::TestClient client (tavra::test::makeUniqueServiceType(), tavra::test::makeUniqueNodeId());
            const SocketAddress address { juce::IPAddress::local(), (juce::uint16) controller.getTcpPort() };
            client.controller.getNodeStateManager().createAndAddNode (address, controller.getNodeInfo().id, NodeType::Server, "MDM (bench)");

            const auto hasTree = tavra::test::pumpMessagesUntil ([&]
            {
                const auto mirror = client.getFirstMirror();
                return mirror.isValid() && mirror.isEquivalentTo (server.getNodeTree());
            });

            return hasTree ? nowMs() - start : -1.0;
        }

        RemoteClientApproval approval;
        NetworkController controller;
        shared::CommandManager commands;
        shared::DeviceManager devices;
        NetworkDeviceServer server;
    };

    void addSample (std::vector<double>& samples, double ms, tavra::bench::Goals& goals, const char* what)
    {
        goals.expect (ms >= 0.0, what);

        if (ms >= 0.0)
            samples.push_back (ms);
    }
}

int main (int argc, char* argv[])
{
    const tavra::bench::Arguments arguments (argc, argv, { "clients-per-flood" });
    juce::ScopedJuceInitialiser_GUI juce;
    tavra::bench::Goals goals (arguments);
    tavra::bench::ScopedQuietLog quiet;
    tavra::bench::ScopedConfigHome configHome;

    const auto clientsPerFlood = arguments.count (1, 10, 3, 1, 100);
    const std::vector<int> openCounts = arguments.pick (std::vector<int> { 100, 1000, 3000 }, std::vector<int> { 100, 300 });
    constexpr int lookUps = 200;

    std::printf ("owner look-up of one socket, per connections open (%d look-ups each):\n", lookUps);
    tavra::bench::SampleFigure largestLookUp;

    for (const auto count : openCounts)
    {
        OpenConnections open (count);
        std::vector<double> lookUp, scan;

        for (int i = 0; i < lookUps && ! open.servers.empty(); ++i)
        {
            const auto& socket = *open.servers[(size_t) i % open.servers.size()];
            auto start = nowMs();
            const auto peer = PeerLocation::of (socket);
            lookUp.push_back (nowMs() - start);
            goals.expect (peer.isThisUsers(), "a connection of this process is this user's");

            start = nowMs();
            readTcpTable();
            scan.push_back (nowMs() - start);
        }

        std::printf ("  %5s connections open\n", tavra::bench::formatFigure ((double) open.servers.size()).c_str());
        tavra::bench::printSpread ("    sock_diag look-up", lookUp, (size_t) lookUps);
        tavra::bench::printSpread ("    one pass over /proc/net/tcp", scan, (size_t) lookUps);
        goals.expectSamples (open.servers.size(), (size_t) count, "connections opened");
        largestLookUp = tavra::bench::percentileOf (lookUp, 0.99, (size_t) lookUps);
    }

    goals.atMost ("owner look-up p99 with the most connections open", largestLookUp, 0.5, "ms");

    // This user's processes open silent sockets at 150 a second; clients start now and then meanwhile.
    {
        Server server;
        const auto floodSize = arguments.pick (1500, 300);
        constexpr int perSecond = 150;
        std::atomic<int> opened { 0 };
        std::atomic<bool> stop { false };

        std::thread flood ([&, port = server.controller.getTcpPort()]
        {
            std::vector<std::unique_ptr<juce::StreamingSocket>> held;
            const auto start = nowMs();

            for (int i = 0; i < floodSize && ! stop; ++i)
            {
                while (! stop && nowMs() - start < i * 1000.0 / perSecond)
                    juce::Thread::sleep (1);

                auto socket = std::make_unique<juce::StreamingSocket>();

                if (socket->connect ("127.0.0.1", port, 1000))
                    held.push_back (std::move (socket));

                opened = i + 1;
            }
        });

        std::vector<double> times;

        for (int i = 0; i < clientsPerFlood; ++i)
        {
            tavra::test::pumpMessagesUntil ([&] { return opened >= (i + 1) * floodSize / (clientsPerFlood + 1); });
            addSample (times, server.timeToTree(), goals, "this user's client got its tree during its own flood");
        }

        stop = true;
        flood.join();
        std::printf ("this user's %s silent sockets at %d/s:\n", tavra::bench::formatFigure (floodSize).c_str(), perSecond);
        tavra::bench::printSpread ("  client's start to its tree", times, (size_t) clientsPerFlood);
        goals.atMost ("longest start to tree during this user's flood", tavra::bench::percentileOf (times, 1.0, (size_t) clientsPerFlood),
                      treeGoalMs, "ms");
    }

    // Another user holds silent loopback connections.
    if (! tavra::test::OtherUserConnection::canChangeUser())
    {
        std::printf ("another user's flood: not measured, changing user needs root\n");
        return goals.exitCode();
    }

    {
        Server server;
        const auto floodSize = arguments.pick (1000, 300);
        tavra::test::OtherUserConnection flood (server.controller.getTcpPort(), tavra::test::OtherUserConnection::nobody, floodSize);
        goals.expect (flood.isConnected(), "the other user's connections were made");

        std::vector<double> times;

        for (int i = 0; i < clientsPerFlood; ++i)
            addSample (times, server.timeToTree(), goals, "this user's client got its tree during another user's flood");

        std::printf ("another user's %s silent connections held:\n", tavra::bench::formatFigure (floodSize).c_str());
        tavra::bench::printSpread ("  client's start to its tree", times, (size_t) clientsPerFlood);
        goals.atMost ("longest start to tree during another user's flood", tavra::bench::percentileOf (times, 1.0, (size_t) clientsPerFlood),
                      treeGoalMs, "ms");
    }

    return goals.exitCode();
}
