#include "shared/network/tcp/ConnectionServer.h"

#include "tests/shared/network/TcpTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace maronel::network;
using namespace tavra::test;

namespace
{
    /** The connection list of a node whose connections all deliver into one recording dispatcher. */
    class RecordingManager : public ConnectionManager
    {
    public:
        void configureConnection (Connection& connection) override   { connection.setDispatcher (&dispatcher); }

        RecordingDispatcher dispatcher;
    };

    /** A listening node: its connection list, its listener and what the callbacks saw. */
    struct ListeningNode
    {
        explicit ListeningNode (ApprovingConnectionServer::ApprovalCallback approval = {})
            : server (manager, std::move (approval))
        {
            EXPECT_TRUE (server.startListening ([this] (Connection* c) { made.push_back (c->getConnectionId()); return c->getConnectionId(); },
                                                [this] (int id) { lost.push_back (id); }));
        }

        SocketAddress address() const   { return { juce::IPAddress ("127.0.0.1"), (juce::uint16) server.getBoundPort() }; }

        RecordingManager manager;
        ConnectionServer server;
        std::vector<int> made, lost;
    };

    std::unique_ptr<juce::StreamingSocket> connectPlainSocket (const ListeningNode& node)
    {
        auto socket = std::make_unique<juce::StreamingSocket>();
        EXPECT_TRUE (socket->connect ("127.0.0.1", node.server.getBoundPort(), 3000));
        return socket;
    }

    /** An approval callback that records its calls and answers as told. */
    struct Approval
    {
        ApprovingConnectionServer::ApprovalCallback callback()
        {
            return [this] (juce::StreamingSocket* socket)
            {
                hosts.add (socket->getHostName());
                return answer;
            };
        }

        CONNECTION_REQUEST_OUTCOME answer = CONNECTION_PENDING;
        juce::StringArray hosts;
    };

    int freePort()
    {
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        return probe.getBoundPort(); // closed again as the probe goes
    }
}

TEST (ConnectionServer, ListensOnAnEphemeralPort)
{
    ListeningNode node;
    EXPECT_GT (node.server.getBoundPort(), 0);
}

TEST (ConnectionServer, WithoutAnApprovalCallbackMakesAConnectionForEveryIncomingSocket)
{
    ListeningNode node;
    auto peer = connectPlainSocket (node);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return node.made.size() == 1; }));
    EXPECT_EQ (node.made, std::vector<int> { 42 });
    EXPECT_EQ (node.manager.getConnection (42)->getHostName(), "127.0.0.1");

    ASSERT_TRUE (writeAll (*peer, framedBlock (blockWithPayload ({ 7 }))));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return node.manager.dispatcher.size() == 1; }));
    EXPECT_EQ (node.manager.dispatcher.get (0).connectionId, 42);
}

TEST (ConnectionServer, NumbersOutgoingConnectionsOnlyOnceTheyAreConnected)
{
    ListeningNode server, client;

    EXPECT_EQ (client.server.connectToServer ({ juce::IPAddress ("127.0.0.1"), (juce::uint16) freePort() }, 1000), nullptr);

    auto* connection = client.server.connectToServer (server.address(), 3000);
    ASSERT_NE (connection, nullptr);
    EXPECT_EQ (connection->getConnectionId(), 42);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return client.made.size() == 1 && server.made.size() == 1; }));
    EXPECT_EQ (client.made, std::vector<int> { 42 }) << "connectionMade already sees the id";

    Packet packet (16, Packet::tcpTransport);
    packet.data[0] = 100;
    packet.size = 1;
    connection->send (packet);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.manager.dispatcher.size() == 1; }));
    EXPECT_EQ (server.manager.dispatcher.get (0).data[0], 100);

    client.manager.removeConnection (42);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.lost.size() == 1; }));
    EXPECT_EQ (server.lost, std::vector<int> { 42 });
    EXPECT_TRUE (client.lost.empty()) << "a connection closed by its own side is not reported lost";
}

TEST (ConnectionServer, AnApprovalCallbackThatAcceptsOrRejectsDecidesAtOnce)
{
    for (const auto answer : { CONNECTION_ACCEPTED, CONNECTION_REJECTED })
    {
        SCOPED_TRACE (answer);
        Approval approval;
        approval.answer = answer;
        ListeningNode node (approval.callback());
        auto peer = connectPlainSocket (node);

        ASSERT_TRUE (pumpMessagesUntil ([&] { return approval.hosts.size() == 1; }));
        EXPECT_EQ (approval.hosts[0], "127.0.0.1");

        if (answer == CONNECTION_ACCEPTED)
        {
            EXPECT_TRUE (pumpMessagesUntil ([&] { return node.made.size() == 1; }));
        }
        else
        {
            EXPECT_TRUE (peerHasClosed (*peer));
            EXPECT_EQ (node.manager.getNumConnections(), 0);
        }

        EXPECT_EQ (node.server.getNumPendingSockets(), 0);
    }
}

TEST (ConnectionServer, APendingSocketStaysOpenWithoutAConnectionUntilItsPeerIsAccepted)
{
    Approval approval;
    ListeningNode node (approval.callback());
    auto peer = connectPlainSocket (node);

    // The peer speaks first, as a client announcing itself does.
    ASSERT_TRUE (writeAll (*peer, framedBlock (blockWithPayload ({ 100, 1 }))));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return approval.hosts.size() == 1; }));
    pumpMessagesFor (200);

    EXPECT_EQ (node.server.getNumPendingSockets(), 1);
    EXPECT_EQ (node.manager.getNumConnections(), 0);
    EXPECT_FALSE (peerHasClosed (*peer, 50));

    node.server.resolvePendingConnection ("192.0.2.1", true); // nobody pending from there
    pumpMessagesFor (100);
    EXPECT_EQ (node.server.getNumPendingSockets(), 1);
    EXPECT_EQ (node.manager.getNumConnections(), 0);

    node.server.resolvePendingConnection ("127.0.0.1", true);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return node.manager.dispatcher.size() == 1; }));
    EXPECT_EQ (node.made, std::vector<int> { 42 });
    EXPECT_EQ (node.server.getNumPendingSockets(), 0);
    EXPECT_EQ (approval.hosts.size(), 1) << "the callback is asked once per socket";
    EXPECT_EQ (node.manager.dispatcher.get (0).data[0], 100) << "what the peer sent while pending is not lost";
}

TEST (ConnectionServer, RefusingAPendingPeerClosesItsSocket)
{
    Approval approval;
    ListeningNode node (approval.callback());
    auto peer = connectPlainSocket (node);
    ASSERT_TRUE (writeAll (*peer, framedBlock (blockWithPayload ({ 100 }))));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return approval.hosts.size() == 1; }));

    node.server.resolvePendingConnection ("127.0.0.1", false);
    EXPECT_EQ (node.server.getNumPendingSockets(), 1) << "decided at the next decision pass";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return node.server.getNumPendingSockets() == 0; }));
    EXPECT_TRUE (peerHasClosed (*peer));
    EXPECT_TRUE (node.made.empty());
}

TEST (ConnectionServer, DestroyingTheListenerClosesThePendingSockets)
{
    Approval approval;
    auto node = std::make_unique<ListeningNode> (approval.callback());
    auto peer = connectPlainSocket (*node);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return approval.hosts.size() == 1; }));

    node.reset();

    EXPECT_TRUE (peerHasClosed (*peer));
}
