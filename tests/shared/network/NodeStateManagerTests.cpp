/*
 * Tests the node table alone, with no sockets: Announces, goodbyes and lost connections are handed
 * to it as direct calls, and fakes stand in for the controller's functions. The fakes, the table's
 * listener and the node watchers all write to one event log, so a test can check the order of
 * calls across them as a list of text lines. Reading the log also empties it, so each expectation
 * covers what happened since the last read. Transport, connection id and sender address are set by
 * hand on each message, as the table judges by them whether a message may change a node.
 */
#include "shared/network/messages/CommandMessage.h"
#include "shared/network/nodes/NodeStateManager.h"

#include "tests/support/network/TcpTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace maronel::network;
using namespace tavra::test;

namespace
{
    constexpr auto tcp = Packet::tcpTransport;
    constexpr auto udp = Packet::udpTransport;

    // Has an id and a dispatcher but no socket. Sending reports success and disconnecting does
    // nothing, so a loss has to be reported to the table by the test or by the fixture's
    // disconnect function.
    class FakeConnection : public Connection
    {
    public:
        explicit FakeConnection (int id) : Connection ({}, {}) { setConnectionId (id); }
        bool send (const Packet&) override          { return true; }
        void disconnect() override                  {}
        juce::String getHostName() const override   { return {}; }
    };

    /** Writes every notice of the table and of the nodes it watches as one line of text. */
    struct EventLog : public INodeStateManager::Listener
    {
        // Holds the id itself because nodeDeleted passes no node to ask for it.
        struct NodeWatcher : public INode::Listener
        {
            NodeWatcher (EventLog& l, juce::int64 i) : log (l), id (i) {}

            void nodeChanged (const NodeInfo& info) override
            {
                // For example, a connected node 7 that takes the name Renamed gives the line
                // "changed 7 connected Renamed".
                log.add ("changed " + juce::String (id) + (info.connected ? " connected" : " unconnected") + " " + info.name);
            }

            void nodeDeleted() override     { log.add ("deleted " + juce::String (id)); }

            EventLog& log;
            juce::int64 id;
        };

        void add (const juce::String& line)         { lines.add (line); }

        void nodeAdded (INode* n) override          { add ("added " + juce::String (n->getId())); }
        void nodeRemoved (INode* n) override        { add ("removed " + juce::String (n->getId())); }
        void nodeUpdated (INode* n) override        { add ("updated " + juce::String (n->getId())); }
        void nodeConnected (INode* n) override      { add ("connected " + juce::String (n->getId())); }
        void nodeDisconnected (INode* n) override   { add ("disconnected " + juce::String (n->getId())); }

        /** Watches a node from now on (which reports its current info at once). */
        void watch (INode* node)
        {
            // The node gets a raw pointer, so the watcher lives on the heap, where growth of the
            // vector does not move it. It must exist before addListener, which calls nodeChanged
            // at once; tests that do not want that first line discard it with takeLines.
            watchers.push_back (std::make_unique<NodeWatcher> (*this, node->getId()));
            node->addListener (watchers.back().get());
        }

        // Copies before clearing, so a second call with nothing in between returns an empty array.
        juce::StringArray takeLines()               { auto result = lines; lines.clear(); return result; }

        juce::StringArray lines;
        std::vector<std::unique_ptr<NodeWatcher>> watchers;
    };

    juce::StringArray linesOf (std::initializer_list<const char*> lines)
    {
        juce::StringArray result;

        for (auto* line : lines)
            result.add (line);

        return result;
    }

    AnnounceMessage announce (juce::int64 id, juce::int32 transport, juce::int32 connectionId = -1,
                              const juce::String& address = "10.0.0.7", const juce::String& name = "Tavra Desktop App",
                              NodeType type = NodeType::ControlClient, juce::uint8 viaBroadcast = 0)
    {
        AnnounceMessage m;
        m.nodeId = id;
        m.nodeType = type;
        m.name = name;
        m.udpPort = 5000;
        m.tcpPort = 6000;
        m.viaBroadcast = viaBroadcast;
        m.transport = transport;
        m.connectionId = connectionId;
        m.address = address;
        return m;
    }

    // Nothing has a default here, because whether a goodbye counts depends on transport,
    // connection and address together.
    GoodByeMessage goodBye (juce::int64 id, juce::int32 transport, juce::int32 connectionId, const juce::String& address)
    {
        GoodByeMessage m;
        m.nodeId = id;
        m.transport = transport;
        m.connectionId = connectionId;
        m.address = address;
        return m;
    }

    /** A node table wired to fakes of the controller's functions, which record what they are asked. */
    class NodeStateManagerTest : public testing::Test
    {
    protected:
        // The listener is added last, after the functions are set, so the log is complete from the
        // first Announce a test sends.
        NodeStateManagerTest()
        {
            table.init (controllerMap,
                        [this] (int id) { events.add ("accepted " + juce::String (id)); },
                        [this] (const SocketAddress& a) -> Connection*
                        {
                            events.add ("connect " + a.toString());
                            // The fixture keeps ownership and the table gets a plain pointer.
                            // While nextConnection is empty this returns null, which is how a test
                            // makes a connect fail.
                            return nextConnection.get();
                        },
                        [this] (int id)
                        {
                            // As the controller does: close the connection and report it lost at once.
                            events.add ("disconnect " + juce::String (id));
                            // The loss comes back into the table while the table is still inside
                            // its own call to disconnect, so removing a node has to cope with that
                            // node changing state halfway.
                            table.onConnectionLost (id);
                        });
            table.setSendReplyFunction ([this] (const juce::String& address, int port)
                                        { events.add ("reply " + address + ":" + juce::String (port)); });
            table.addListener (&events);
        }

        // Id 1000 with type Server is the table's own identity, against which incoming Announces
        // are compared.
        NodeInfo local { 1000, NodeType::Server, "MDM (test)", false, 0 };
        MessageClientMap controllerMap;
        EventLog events; // outlives the table, whose nodes tell it nodeDeleted
        NodeStateManager table { local };
        std::unique_ptr<FakeConnection> nextConnection;
    };
}

TEST_F (NodeStateManagerTest, IgnoresItsOwnAnnounceButNotTheSameIdOfAnotherType)
{
    // Both the id and the type have to match for an Announce to be the table's own. The second
    // call has id 1000 as well but type ControlClient, so it makes a node.
    table.onAnnounceReceived (announce (1000, tcp, 42, "10.0.0.7", "me", NodeType::Server));
    EXPECT_EQ (table.getNumNodes(), 0);

    table.onAnnounceReceived (announce (1000, tcp, 42, "10.0.0.7", "client", NodeType::ControlClient));
    EXPECT_EQ (table.getNumNodes(), 1);
}

TEST_F (NodeStateManagerTest, TheFirstTcpAnnounceOfAClientCreatesAConnectedNodeAndAcceptsItsConnection)
{
    table.onAnnounceReceived (announce (7, tcp, 42));

    // The connection is accepted between the two notices, so a listener told of the new node by
    // nodeAdded cannot yet rely on it being connected.
    EXPECT_EQ (events.takeLines(), linesOf ({ "added 7", "accepted 42", "connected 7" }));

    auto* node = table.getNode (7);
    ASSERT_NE (node, nullptr);
    EXPECT_TRUE (node->isConnected());
    EXPECT_EQ (node->getConnectionId(), 42);
    EXPECT_EQ (node->getAddress(), "10.0.0.7");
    EXPECT_EQ (node->getSocketAddress().port, 6000);
    EXPECT_EQ (node->getUdpPort(), 5000);
    EXPECT_EQ (node->getName(), "Tavra Desktop App");
    EXPECT_EQ (node->getType(), NodeType::ControlClient);

    events.watch (node);
    EXPECT_EQ (events.takeLines(), linesOf ({ "changed 7 connected Tavra Desktop App" }));
}

TEST_F (NodeStateManagerTest, ALaterTcpAnnounceRefreshesTheNodeAndReportsOnlyAChangeOfIdentity)
{
    table.onAnnounceReceived (announce (7, tcp, 42));
    events.watch (table.getNode (7));
    events.takeLines();

    // A new address and UDP port are stored without any notice, while a new name further down is
    // reported. Code that needs the current address must therefore ask the node rather than wait
    // for nodeChanged.
    auto again = announce (7, tcp, 42, "10.0.0.8");
    again.udpPort = 5001;
    table.onAnnounceReceived (again);

    EXPECT_EQ (events.takeLines(), juce::StringArray());
    EXPECT_EQ (table.getNode (7)->getAddress(), "10.0.0.8");
    EXPECT_EQ (table.getNode (7)->getUdpPort(), 5001);

    table.onAnnounceReceived (announce (7, tcp, 42, "10.0.0.8", "Renamed"));
    EXPECT_EQ (events.takeLines(), linesOf ({ "changed 7 connected Renamed" }));
}

TEST_F (NodeStateManagerTest, AUdpAnnounceFromANewNodeCreatesItUnconnectedAndIsAnswered)
{
    table.onAnnounceReceived (announce (7, udp));

    // The reply goes to the UDP port named in the Announce, 5000, and not to the TCP port 6000.
    EXPECT_EQ (events.takeLines(), linesOf ({ "added 7", "reply 10.0.0.7:5000" }));
    EXPECT_FALSE (table.getNode (7)->isConnected());
    EXPECT_EQ (table.getNode (7)->getConnectionId(), -1);
}

TEST_F (NodeStateManagerTest, AUdpAnnounceFromAKnownNodeIsAnsweredOnlyWhenItWasBroadcast)
{
    // With no interval between replies, the silence after the second Announce can come only from
    // the broadcast rule and not from the limit on replies.
    table.setLimits ({ .replyIntervalMs = 0 });
    table.onAnnounceReceived (announce (7, udp));
    events.takeLines();

    table.onAnnounceReceived (announce (7, udp));
    EXPECT_EQ (events.takeLines(), juce::StringArray());

    table.onAnnounceReceived (announce (7, udp, -1, "10.0.0.7", "Tavra Desktop App", NodeType::ControlClient, 1));
    EXPECT_EQ (events.takeLines(), linesOf ({ "reply 10.0.0.7:5000" }));
}

TEST_F (NodeStateManagerTest, IgnoresAnnouncesWithoutASenderAddress)
{
    // An empty address leaves nowhere to reply or connect to, so no node is made for it.
    table.onAnnounceReceived (announce (7, udp, -1, {}));
    EXPECT_EQ (table.getNumNodes(), 0);
    EXPECT_EQ (events.takeLines(), juce::StringArray());
}

TEST_F (NodeStateManagerTest, ADatagramFromAnotherAddressCannotRedirectAConnectedNode)
{
    table.onAnnounceReceived (announce (7, tcp, 42));
    events.takeLines();

    // The broadcast flag is set, so this datagram would normally earn a reply. The different
    // address and port 9999 must neither replace what came over the connection nor receive an
    // answer.
    auto spoofed = announce (7, udp, -1, "10.0.0.66", "Tavra Desktop App", NodeType::ControlClient, 1);
    spoofed.udpPort = 9999;
    table.onAnnounceReceived (spoofed);

    EXPECT_EQ (table.getNode (7)->getAddress(), "10.0.0.7");
    EXPECT_EQ (table.getNode (7)->getUdpPort(), 5000);
    EXPECT_EQ (events.takeLines(), juce::StringArray());
}

TEST_F (NodeStateManagerTest, ALostConnectionDisconnectsTheNodeWhichCanConnectAgain)
{
    table.onAnnounceReceived (announce (7, tcp, 42));
    events.watch (table.getNode (7));
    events.takeLines();

    // The node stays in the table with its name and id. On a loss nodeDisconnected comes before
    // nodeChanged, while on a reconnect nodeChanged comes before nodeConnected.
    table.onConnectionLost (42);
    EXPECT_EQ (events.takeLines(), linesOf ({ "disconnected 7", "changed 7 unconnected Tavra Desktop App" }));
    EXPECT_EQ (table.getNumNodes(), 1);

    table.onConnectionLost (43); // no node on it
    EXPECT_EQ (events.takeLines(), juce::StringArray());

    // The same node is used again under the new connection id 44, so there is no second "added 7"
    // line.
    table.onAnnounceReceived (announce (7, tcp, 44));
    EXPECT_EQ (events.takeLines(), linesOf ({ "accepted 44", "changed 7 connected Tavra Desktop App", "connected 7" }));
    EXPECT_EQ (table.getNode (7)->getConnectionId(), 44);
}

TEST_F (NodeStateManagerTest, AGoodByeRemovesTheNodeOnlyWhenItComesFromThatNode)
{
    table.onAnnounceReceived (announce (7, tcp, 42));
    table.onAnnounceReceived (announce (8, tcp, 43, "10.0.0.8"));
    events.watch (table.getNode (7));
    events.takeLines();

    // Each of the three fails on a different point: connection 43 belongs to node 8, the datagram
    // is not from node 7's address, and node 99 does not exist although connection 42 does.
    table.onGoodByeReceived (goodBye (7, tcp, 43, "10.0.0.8"));  // over another node's connection
    table.onGoodByeReceived (goodBye (7, udp, -1, "10.0.0.8"));  // from another address
    table.onGoodByeReceived (goodBye (99, tcp, 42, "10.0.0.7")); // an unknown node
    EXPECT_EQ (table.getNumNodes(), 2);
    EXPECT_EQ (events.takeLines(), juce::StringArray());

    table.onGoodByeReceived (goodBye (7, tcp, 42, "10.0.0.7"));

    // The connection is closed first, and the loss it causes runs to its end before the node is
    // reported removed. The node is destroyed last, so listeners may still use the pointer they
    // get in nodeRemoved.
    EXPECT_EQ (events.takeLines(), linesOf ({ "disconnect 42", "disconnected 7", "changed 7 unconnected Tavra Desktop App",
                                              "removed 7", "deleted 7" }));
    EXPECT_EQ (table.getNode (7), nullptr);
    EXPECT_NE (table.getNode (8), nullptr);

    // A datagram from a connected node's address could come from anyone.
    table.onGoodByeReceived (goodBye (8, udp, -1, "10.0.0.8"));
    EXPECT_NE (table.getNode (8), nullptr);

    table.onGoodByeReceived (goodBye (8, tcp, 43, "10.0.0.8"));
    // Node 9 never had a connection, so a datagram from its own address is enough to remove it,
    // unlike node 8 above.
    table.onAnnounceReceived (announce (9, udp, -1, "10.0.0.9"));
    table.onGoodByeReceived (goodBye (9, udp, -1, "10.0.0.9"));
    EXPECT_EQ (table.getNumNodes(), 0) << "a node known from UDP alone says goodbye by UDP";
}

TEST_F (NodeStateManagerTest, ATcpAnnounceCannotMoveANodeConnectedOverAnotherConnection)
{
    table.onAnnounceReceived (announce (7, tcp, 42, "10.0.0.7"));
    events.takeLines();

    LogCapture log;
    // This Announce came over TCP too, but on connection 43 while node 7 is connected over 42. The
    // connection in use wins: address, port and id stay, and the refusal shows only in the log.
    auto forged = announce (7, tcp, 43, "10.0.0.66");
    forged.udpPort = 9999;
    table.onAnnounceReceived (forged);

    EXPECT_EQ (table.getNode (7)->getAddress(), "10.0.0.7");
    EXPECT_EQ (table.getNode (7)->getUdpPort(), 5000);
    EXPECT_EQ (table.getNode (7)->getConnectionId(), 42);
    EXPECT_EQ (events.takeLines(), juce::StringArray()) << "connection 43 is not accepted";
    EXPECT_EQ (log.count ("Ignoring the announce of node 7 over connection 43: it is connected over connection 42"), 1);
}

TEST_F (NodeStateManagerTest, RepliesToAnAddressAtMostOncePerInterval)
{
    table.setLimits ({ .replyIntervalMs = 60000 });

    for (int i = 0; i < 5; ++i)
        table.onAnnounceReceived (announce (7, udp, -1, "10.0.0.7", "Tavra Desktop App", NodeType::ControlClient, 1));

    table.onAnnounceReceived (announce (8, udp, -1, "10.0.0.8"));
    EXPECT_EQ (events.takeLines(), linesOf ({ "added 7", "reply 10.0.0.7:5000", "added 8", "reply 10.0.0.8:5000" }));
}

TEST_F (NodeStateManagerTest, NodesWithoutAConnectionAreCappedAndExpireButDiscoveredOnesStay)
{
    // Nodes 7 and 8 fill the cap of 2, so node 9 is refused. Node 5 was added by createAndAddNode
    // and does not count, and node 10 comes with a connection, which leaves nodes 5, 7, 8 and 10.
    table.setLimits ({ .maximumUnconnectedNodes = 2, .unconnectedNodeLifetimeMs = 60000, .replyIntervalMs = 0 });

    table.createAndAddNode ({ juce::IPAddress ("10.0.0.5"), 6000 }, 5, NodeType::Server, "MDM");
    table.onAnnounceReceived (announce (7, udp, -1, "10.0.0.7"));
    table.onAnnounceReceived (announce (8, udp, -1, "10.0.0.8"));
    table.onAnnounceReceived (announce (9, udp, -1, "10.0.0.9"));
    table.onAnnounceReceived (announce (10, tcp, 42, "10.0.0.10"));
    events.takeLines();

    EXPECT_EQ (table.getNode (9), nullptr) << "over the cap: no node and no reply";
    EXPECT_EQ (table.getNumNodes(), 4);

    // Now 7, 8 and 10 are all without a connection, one more than the cap. The cap holds back new
    // nodes but does not push out existing ones; only age does that.
    table.onConnectionLost (42);
    table.expireNodes();
    EXPECT_EQ (table.getNumNodes(), 4) << "nothing is old enough yet";

    // A lifetime of -1 makes even a node that is zero milliseconds old too old, so the test need
    // not wait.
    table.setLimits ({ .maximumUnconnectedNodes = 2, .unconnectedNodeLifetimeMs = -1 });
    table.expireNodes();

    EXPECT_NE (table.getNode (5), nullptr);
    EXPECT_EQ (table.getNumNodes(), 1) << "the nodes known from UDP and the one whose connection was lost have gone";
}

TEST_F (NodeStateManagerTest, AGoodByeThroughTheNodesOwnDispatcherRemovesItAndStopsItsDelivery)
{
    // The cast is needed because the node's own handler map and dispatcher are reached through
    // Node and not through the INode interface.
    auto* node = static_cast<Node*> (table.createAndAddNode ({ juce::IPAddress ("10.0.0.7"), 6000 }, 7, NodeType::Server, "MDM"));
    table.onAnnounceReceived (announce (7, tcp, 42, "10.0.0.7", "MDM", NodeType::Server));

    int commandsDelivered = 0;
    node->getMessageClientMap().addHandler<shared::messages::CommandMessage<106>> ([&] (const shared::messages::CommandMessage<106>&) { ++commandsDelivered; });

    Packet packet (1000, tcp);
    packet.connectionId = 42;
    packet.address = "10.0.0.7";
    // Both packets are queued before the message loop runs. Handling the goodbye destroys the node
    // that owns this dispatcher, so the command queued behind it must be dropped and not delivered
    // to a handler of a dead node.
    packet.writeMessage (goodBye (7, tcp, 42, "10.0.0.7"));
    node->getMessageDispatcher().enqueue (packet);
    packet.writeMessage (shared::messages::CommandMessage<106>());
    node->getMessageDispatcher().enqueue (packet);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return table.getNode (7) == nullptr; }));
    // Keeps pumping for a while after the node has gone, so that a late delivery would have time
    // to raise the counter.
    pumpMessagesFor (50);
    EXPECT_EQ (commandsDelivered, 0);
}

TEST_F (NodeStateManagerTest, AddingANodeThatIsThereKeepsItAndReportsItAddedAgain)
{
    auto* first = table.createAndAddNode ({ juce::IPAddress ("10.0.0.7"), 6000 }, 7, NodeType::Server, "MDM");
    // The second call returns the existing node under its old name, so a pointer from the first
    // call stays valid. The notice is still sent again, so a listener must accept nodeAdded for a
    // node it already knows.
    auto* second = table.createAndAddNode ({ juce::IPAddress ("10.0.0.9"), 7000 }, 7, NodeType::Server, "Other");

    EXPECT_EQ (first, second);
    EXPECT_EQ (second->getName(), "MDM");
    EXPECT_EQ (events.takeLines(), linesOf ({ "added 7", "added 7" }));
}

TEST_F (NodeStateManagerTest, DiscoveryMovesANodeToANewAddress)
{
    table.createAndAddNode ({ juce::IPAddress ("10.0.0.7"), 6000 }, 7, NodeType::Server, "MDM");
    events.takeLines();

    table.updateNodeAddress ({ juce::IPAddress ("10.0.0.9"), 7000 }, 7);
    // There is no node 8, so this call changes nothing and creates nothing; only node 7 is
    // reported.
    table.updateNodeAddress ({ juce::IPAddress ("10.0.0.9"), 7000 }, 8);

    EXPECT_EQ (events.takeLines(), linesOf ({ "updated 7" }));
    EXPECT_EQ (table.getNode (7)->getSocketAddress().toString(), "10.0.0.9:7000");
}

TEST_F (NodeStateManagerTest, FindsTheFirstNodeOfATypeByLowestId)
{
    // Added out of order, so that the answer 20 shows a search by id and not by time of adding. Id
    // 10 is lower but has the wrong type, and a type with no node gives null.
    table.createAndAddNode ({}, 30, NodeType::Server, "c");
    table.createAndAddNode ({}, 10, NodeType::ControlClient, "a");
    table.createAndAddNode ({}, 20, NodeType::Server, "b");

    EXPECT_EQ (table.getFirstNodeOfType (NodeType::Server)->getId(), 20);
    EXPECT_EQ (table.getFirstNodeOfType (NodeType::UnknownNode), nullptr);
}

TEST_F (NodeStateManagerTest, RemovingAllNodesReportsEachInIdOrderThenDestroysIt)
{
    table.createAndAddNode ({}, 30, NodeType::Server, "c");
    table.createAndAddNode ({}, 10, NodeType::Server, "a");
    events.watch (table.getNode (10));
    events.watch (table.getNode (30));
    events.takeLines();

    // Each node is reported removed and destroyed before the next one is touched, so during
    // nodeRemoved for node 10, node 30 still exists.
    table.removeAllNodes();

    EXPECT_EQ (events.takeLines(), linesOf ({ "removed 10", "deleted 10", "removed 30", "deleted 30" }));
    EXPECT_EQ (table.getNumNodes(), 0);
}

TEST_F (NodeStateManagerTest, ConnectingANodePointsTheNewConnectionAtTheNodesHandlers)
{
    auto* node = static_cast<Node*> (table.createAndAddNode ({ juce::IPAddress ("10.0.0.7"), 6000 }, 7, NodeType::Server, "MDM"));
    events.takeLines();

    {
        LogCapture log;
        // nextConnection is still empty, so this attempt fails. It is logged once and leaves the
        // node able to try again.
        node->connect();
        EXPECT_EQ (log.count ("Failed connection to: 10.0.0.7:6000"), 1);
    }

    nextConnection = std::make_unique<FakeConnection> (42);
    node->connect();
    // A connection opened by a node delivers to that node's dispatcher, set as soon as connect
    // returns and before any Announce arrives.
    EXPECT_EQ (nextConnection->getDispatcher(), &node->getMessageDispatcher());

    // Removed before the server's Announce came back: the connection it opened is closed too, so
    // nothing is delivered to the destroyed node.
    table.removeNode (7);
    EXPECT_EQ (events.takeLines(), linesOf ({ "connect 10.0.0.7:6000", "connect 10.0.0.7:6000", "disconnect 42", "removed 7" }));
}

TEST_F (NodeStateManagerTest, AConnectedNodeDoesNotConnectAgain)
{
    table.onAnnounceReceived (announce (7, tcp, 42));
    events.takeLines();

    // There is not even a "connect" line, so the check happens before the controller is asked for
    // a connection.
    table.getNode (7)->connect();
    EXPECT_EQ (events.takeLines(), juce::StringArray());
}

TEST_F (NodeStateManagerTest, AServerReportedAgainTakesTheNewAddressUnlessItIsConnected)
{
    table.createAndAddNode ({ juce::IPAddress ("127.0.0.1"), 6000 }, 7, NodeType::Server, "MDM");
    table.createAndAddNode ({ juce::IPAddress ("127.0.0.1"), 7000 }, 7, NodeType::Server, "MDM");
    EXPECT_EQ (table.getNode (7)->getSocketAddress().toString(), "127.0.0.1:7000");

    table.onAnnounceReceived (announce (8, tcp, 42, "10.0.0.8", "MDM", NodeType::Server));
    table.createAndAddNode ({ juce::IPAddress ("10.0.0.9"), 7000 }, 8, NodeType::Server, "MDM");
    EXPECT_EQ (table.getNode (8)->getSocketAddress().toString(), "10.0.0.8:6000");
}

TEST_F (NodeStateManagerTest, ANodeReportedAtANewAddressConnectsThereOnlyWhenItWantsAConnectionAndHasNone)
{
    const SocketAddress stale { juce::IPAddress ("10.0.0.7"), 6000 };
    const SocketAddress current { juce::IPAddress ("10.0.0.7"), 7000 };

    // Brings a node all the way to connected: the connect opens the connection, and the Announce
    // with the same connection id completes it.
    const auto connectOver = [this] (Node& node, int connectionId)
    {
        nextConnection = std::make_unique<FakeConnection> (connectionId);
        node.connect();
        table.onAnnounceReceived (announce (7, tcp, connectionId, "10.0.0.7", "MDM", NodeType::Server));
    };

    // One state to bring a fresh node into, and whether a new address should then make it connect
    // by itself.
    struct Case
    {
        const char* state;
        std::function<void (Node&)> bringAbout;
        bool connectsAgain;
    };

    // A node wants a connection from connect until disconnect, and a failed attempt or a loss does
    // not end that wish. A connection that is open but still waits for its Announce already counts
    // as having one, so a second must not be opened.
    const std::vector<Case> cases {
        { "its connect found no server",            [] (Node& n) { n.connect(); },                                 true },
        { "it lost its connection",                 [&] (Node& n) { connectOver (n, 42); table.onConnectionLost (42); }, true },
        { "it was never asked to connect",          [] (Node&) {},                                                 false },
        { "it was disconnected",                    [] (Node& n) { n.connect(); n.disconnect(); },                 false },
        { "its connection waits for the Announce",  [this] (Node& n) { nextConnection = std::make_unique<FakeConnection> (43); n.connect(); }, false },
        { "it is connected",                        [&] (Node& n) { connectOver (n, 44); },                        false },
    };

    // A new address can arrive through updateNodeAddress or through a repeated createAndAddNode,
    // and both have to follow the same rule, so each state is run both ways.
    for (const auto byChange : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (byChange ? "moved by discovery, " : "reported anew, ") + c.state);

            c.bringAbout (*static_cast<Node*> (table.createAndAddNode (stale, 7, NodeType::Server, "MDM")));
            events.takeLines();

            if (byChange)
                table.updateNodeAddress (current, 7);
            else
                table.createAndAddNode (current, 7, NodeType::Server, "MDM");

            // Runs whatever the address change posted to the message loop before the log is read;
            // otherwise a connect made from there would be overlooked.
            ASSERT_TRUE (pumpPostedMessages());
            // Looks for the one line with port 7000, since the two ways of reporting the address
            // may also log other lines.
            EXPECT_EQ (events.takeLines().contains ("connect 10.0.0.7:7000"), c.connectsAgain);

            // The node goes first, while the fake connection it may still point to is alive.
            // Clearing nextConnection then lets the next case start with connects that fail.
            table.removeNode (7);
            nextConnection.reset();
        }
    }
}
