/*
 * Checks which server nodes LocalNodeAutoConnect connects to as a node table reports them added,
 * updated and removed. The fake table keeps the listener it is given, and the tests call that
 * listener directly in place of real discovery. Fake nodes count their connect and disconnect
 * calls, while the connector's two callbacks add lines to one list, which also shows their order.
 */
#include "streamdeck_plugin/plugin/LocalNodeAutoConnect.h"

#include "shared/network/nodes/INode.h"

#include <gtest/gtest.h>

namespace
{
    using maronel::network::INode;
    using Listener = maronel::network::INodeStateManager::Listener;

    // Holds a single listener: a later one replaces it, and removing whichever one clears it. The
    // tests call through the pointer unchecked, so the connector must have registered by the time
    // it is constructed.
    struct NodeTable : maronel::network::INodeStateManager
    {
        void addListener (Listener* l) override      { listener = l; }
        void removeListener (Listener*) override     { listener = nullptr; }
        Listener* listener = nullptr;
    };

    /** A listening socket of this user's, where the servers say they listen. */
    int ownServerPort()
    {
        // Static, so the socket keeps listening until the program ends and every node made with
        // the default port shares it. Port 0 lets the system choose a free one; if listening
        // fails, the function returns 0.
        static juce::StreamingSocket listener;
        static const bool listening = listener.createListener (0);
        return listening ? listener.getBoundPort() : 0;
    }

    /** A server node with an id and an address, counting what it is told. */
    struct ServerNode : INode
    {
        ServerNode (juce::int64 i, juce::String a, int p = ownServerPort()) : id (i), address (std::move (a)), port (p) {}

        void addListener (INode::Listener*) override                        {}
        void removeListener (INode::Listener*) override                     {}
        void connect() override                                             { ++connects; }
        void disconnect() override                                          { ++disconnects; }
        maronel::network::MessageClientMap& getMessageClientMap() override  { return handlers; }
        int getConnectionId() const override                                { return -1; }
        juce::String getName() const override                               { return "MDM " + juce::String (id); }
        juce::String getAddress() const override                            { return address; }
        int getUdpPort() const override                                     { return -1; }
        juce::int64 getId() const override                                  { return id; }
        maronel::network::NodeInfo getInfo() const override                 { return {}; }
        maronel::network::NodeType getType() const override                 { return maronel::network::NodeType::Server; }
        // Stays false even after connect(), so what the connector holds cannot be learned from the
        // node here.
        bool isConnected() const override                                   { return false; }
        maronel::network::SocketAddress getSocketAddress() const override   { return { juce::IPAddress (address), (juce::uint16) port }; }

        juce::int64 id;
        juce::String address;
        int port;
        int connects = 0, disconnects = 0;
        maronel::network::MessageClientMap handlers;
    };

    struct Connector : ::testing::Test
    {
        // The table and the list are declared before the connector and so outlive it, as it refers
        // to both.
        NodeTable table;
        juce::StringArray heard;
        streamdeck::LocalNodeAutoConnect connector { table,
                                                     [this] (INode& n) { heard.add ("connected " + n.getName()); },
                                                     [this] (INode& n) { heard.add ("removed " + n.getName()); } };
    };
}

TEST_F (Connector, HoldsTheFirstServerOnThisMachineAndLeavesLaterAndRemoteOnesAlone)
{
    // The three share one port, so only the address sets the remote one apart. It is reported
    // first, which shows that order alone does not decide.
    ServerNode remote (1, "192.0.2.7"), first (2, "127.0.0.1"), second (3, "127.0.0.1");
    table.listener->nodeAdded (&remote);
    table.listener->nodeAdded (&first);
    table.listener->nodeAdded (&second);

    EXPECT_EQ (remote.connects, 0);
    EXPECT_EQ (first.connects, 1);
    EXPECT_EQ (second.connects, 0);

    // The second's going changes nothing; the held one's is heard, and the next local server is taken.
    table.listener->nodeRemoved (&second);
    EXPECT_EQ (second.disconnects, 0);
    table.listener->nodeRemoved (&first);
    EXPECT_EQ (first.disconnects, 1);
    EXPECT_FALSE (connector.isHolding());

    // Passed over while the first was held, this server is taken only when it is reported again.
    table.listener->nodeAdded (&second);
    EXPECT_EQ (second.connects, 1);
    EXPECT_EQ (heard, (juce::StringArray { "connected MDM 2", "removed MDM 2", "connected MDM 3" }));
}

TEST_F (Connector, AHeldServerFoundAgainAfterARestartIsConnectedAgain)
{
    ServerNode server (2, "127.0.0.1");
    table.listener->nodeAdded (&server);
    // An update of the held server calls connect() again, hence the count of 2.
    table.listener->nodeUpdated (&server);
    EXPECT_EQ (server.connects, 2);

    // Removal while none is held still reports it and asks the node to disconnect.
    ServerNode other (5, "127.0.0.1");
    // Releases the held server, so none is held when the other, which was never added, is removed.
    table.listener->nodeRemoved (&server);
    table.listener->nodeRemoved (&other);
    EXPECT_EQ (other.disconnects, 1);
    EXPECT_TRUE (heard.contains ("removed MDM 5"));
}
