/*
 * Runs two node tables against each other over real TCP on the loopback address, from connecting
 * through the Announces to a goodbye. A small controller ties a connection list, a listener, a
 * dispatcher and a node table together with callbacks, and these keep the list and the table in
 * step when a connection comes or goes. Both sides make progress only while the message loop is
 * pumped, so the test waits before it checks what the other side holds.
 */
#include "shared/network/tcp/ConnectionServer.h"
#include "shared/network/dispatch/MessageDispatcher.h"
#include "shared/network/nodes/NodeStateManager.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace maronel::network;
using namespace tavra::test;

namespace
{
    /** The TCP half of a network controller, wired the way the controller wires the connection
        list, the listener and the node table.
    */
    class MiniController : public ConnectionManager
    {
    public:
        MiniController (juce::int64 id, NodeType type, const juce::String& name)
            : local { id, type, name, false, 0 }
        {
            table.init (map,
                        [this] (int connectionId)
                        {
                            if (auto* c = getConnection (connectionId))
                                c->setConnected (true);

                            accepted.push_back (connectionId);
                        },
                        [this] (const SocketAddress& a) { return server.connectToServer (a, tavra::test::waitLimitMs); },
                        [this] (int connectionId) { removeConnection (connectionId); table.onConnectionLost (connectionId); });

            // The first callback sends this side's Announce before it returns the id. The second
            // tells the table of the loss before the list drops the connection, the reverse of the
            // disconnect callback above.
            EXPECT_TRUE (server.startListening ([this] (Connection* c) { send (*c, announce()); return c->getConnectionId(); },
                                                [this] (int connectionId) { table.onConnectionLost (connectionId); removeConnection (connectionId); }));
        }

        ~MiniController() override
        {
            // The listener stops first, so that no new connection joins the list while it is being
            // emptied.
            server.stop();
            closeAllConnections();
        }

        // A server's connections deliver to the controller; a client's get their node's dispatcher.
        void configureConnection (Connection& c) override
        {
            // No node exists yet for a client that has just connected, so the Announce that
            // creates one must come in through the controller's own handlers.
            if (local.type == NodeType::Server)
                c.setDispatcher (&dispatcher);
        }

        AnnounceMessage announce() const
        {
            AnnounceMessage m;
            m.nodeId = local.id;
            m.nodeType = local.type;
            m.name = local.name;
            // This is the listening port, not the port of the connection in use, so the receiver
            // stores an address it can connect to.
            m.tcpPort = server.getBoundPort();
            m.udpPort = -1;
            return m;
        }

        static void send (Connection& c, const MaronelBaseMessage& message)
        {
            Packet packet (65000, Packet::tcpTransport);
            packet.writeMessage (message);
            c.send (packet);
        }

        SocketAddress address() const    { return { juce::IPAddress ("127.0.0.1"), (juce::uint16) server.getBoundPort() }; }

        NodeInfo local;
        MessageClientMap map;
        MessageDispatcher dispatcher { map };
        NodeStateManager table { local };
        ConnectionServer server { *this };
        std::vector<int> accepted;
    };
}

TEST (NodeStateManagerOverTcp, AClientConnectingToAServerEndsWithEachSideHoldingTheOtherAsAConnectedNode)
{
    MiniController server (1, NodeType::Server, "MDM (test)");
    MiniController client (2, NodeType::ControlClient, "Tavra Desktop App");

    auto* serverNode = client.table.createAndAddNode (server.address(), 1, NodeType::Server, "MDM (test)");
    serverNode->connect();

    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        auto* clientNode = server.table.getNode (2);
        return clientNode != nullptr && clientNode->isConnected() && serverNode->isConnected();
    }));

    // Each side numbers its own connections and both give the first one 42, so the equal ids do
    // not refer to one shared object.
    EXPECT_EQ (server.accepted, std::vector<int> { 42 });
    EXPECT_EQ (client.accepted, std::vector<int> { 42 });
    EXPECT_TRUE (server.getConnection (42)->isConnected());
    EXPECT_TRUE (client.getConnection (42)->isConnected());
    EXPECT_EQ (server.table.getNode (2)->getName(), "Tavra Desktop App");
    EXPECT_EQ (server.table.getNode (2)->getAddress(), "127.0.0.1");
    EXPECT_EQ (server.table.getNode (2)->getSocketAddress().port, client.server.getBoundPort());

    // The client says goodbye over its connection: the server drops its node, and the client,
    // whose connection the server then closes, keeps the server's node as disconnected.
    GoodByeMessage goodBye;
    goodBye.nodeId = 2;
    MiniController::send (*client.getConnection (42), goodBye);

    // Both conditions are awaited because the client learns of the goodbye's effect only once the
    // server has closed the connection.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.table.getNode (2) == nullptr && ! serverNode->isConnected(); }));
    EXPECT_EQ (client.table.getNode (1), serverNode);
    EXPECT_EQ (server.getNumConnections(), 0);
}
