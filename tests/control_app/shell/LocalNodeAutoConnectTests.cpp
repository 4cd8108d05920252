/*
 * Checks which reported servers LocalNodeAutoConnect joins, using a fake node table and fake nodes
 * in place of the network. A test builds the object on the table, reports a node through the
 * listener interface and reads how many times that node was asked to connect. The sockets are
 * real, because a local address is not enough: something must listen at the node's port, and it
 * must belong to this user.
 */
#include "control_app/shell/LocalNodeAutoConnect.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/network/OtherUserListener.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
    // Keeps plain pointers to its listeners without owning them. The list is open to the tests,
    // which count it to see whether the object under test has signed on and off.
    struct FakeNodeTable : maronel::network::INodeStateManager
    {
        void addListener (Listener* l) override      { listeners.add (l); }
        void removeListener (Listener* l) override   { listeners.removeFirstMatchingValue (l); }

        using Report = void (Listener::*) (maronel::network::INode*);

        // The member pointer picks the event, so one loop serves both added and updated nodes. A
        // listener must not add or remove itself during the call, since the loop walks the live
        // array.
        void report (maronel::network::INode& node, Report kind = &Listener::nodeAdded)
        {
            for (auto* l : listeners)
                (l->*kind) (&node);
        }

        juce::Array<Listener*> listeners;
    };

    /** A listening socket of this user's, where the fake servers say they listen. */
    int ownServerPort()
    {
        // Both statics are set up on the first call and last until the program ends, so the port
        // stays open for every FakeNode that takes the default. Port 0 asks the system for a free
        // one.
        static juce::StreamingSocket listener;
        static const bool listening = listener.createListener (0);
        return listening ? listener.getBoundPort() : 0;
    }

    struct FakeNode : maronel::network::INode
    {
        explicit FakeNode (juce::String a, int p = ownServerPort()) : address (std::move (a)), port (p) {}

        void addListener (Listener*) override                           {}
        void removeListener (Listener*) override                        {}
        // Counts the request and opens nothing; isConnected stays false afterwards, so a second
        // request would show as 2.
        void connect() override                                         { ++connects; }
        void disconnect() override                                      {}
        maronel::network::MessageClientMap& getMessageClientMap() override { return handlers; }
        int getConnectionId() const override                            { return -1; }
        juce::String getName() const override                           { return "MDM"; }
        juce::String getAddress() const override                        { return address; }
        int getUdpPort() const override                                 { return -1; }
        juce::int64 getId() const override                              { return 1; }
        maronel::network::NodeInfo getInfo() const override             { return {}; }
        maronel::network::NodeType getType() const override             { return maronel::network::NodeType::Server; }
        bool isConnected() const override                               { return false; }
        maronel::network::SocketAddress getSocketAddress() const override { return { juce::IPAddress (address), (juce::uint16) port }; }

        juce::String address;
        int port;
        int connects = 0;
        maronel::network::MessageClientMap handlers;
    };
}

TEST (LocalNodeAutoConnect, ConnectsServersOnThisMachineOnlyOncePerReport)
{
    // Loopback is put in by hand and then joined by the addresses of this machine's interfaces,
    // without IPv6 and without repeats.
    juce::StringArray local { "127.0.0.1" };

    for (const auto& own : juce::IPAddress::getAllAddresses (false))
        local.addIfNotAlreadyThere (own.toString());

    // Documentation ranges, a private address no interface here has, and texts that are no address.
    const juce::StringArray elsewhere { "192.0.2.7", "203.0.113.9", "10.255.254.253", "127.0.0.2", "0.0.0.0",
                                        "", "localhost", "127.0.0.1.5", "::1", "not an address" };

    FakeNodeTable table;
    LocalNodeAutoConnect autoConnect (table);

    // A server found, and one found again under a new address (restarted: its old connection is gone).
    for (auto [kind, name] : { std::pair { &FakeNodeTable::Listener::nodeAdded, "added" },
                               std::pair { &FakeNodeTable::Listener::nodeUpdated, "updated" } })
    {
        SCOPED_TRACE (name);

        for (const auto& address : local)
        {
            SCOPED_TRACE (address);
            // A new node for each report starts its count at 0, so 1 means exactly one request for
            // this report.
            FakeNode node (address);
            table.report (node, kind);
            EXPECT_EQ (node.connects, 1);
        }

        for (const auto& address : elsewhere)
        {
            SCOPED_TRACE (address);

            // A machine may really hold one of these addresses on an interface, and a connection
            // would then be right.
            if (local.contains (address))
                continue;

            FakeNode node (address);
            table.report (node, kind);
            EXPECT_EQ (node.connects, 0);
        }
    }
}

TEST (LocalNodeAutoConnect, ListensToTheNodeTableWhileItLives)
{
    FakeNodeTable table;

    {
        LocalNodeAutoConnect autoConnect (table);
        EXPECT_EQ (table.listeners.size(), 1);
    }

    EXPECT_TRUE (table.listeners.isEmpty());
}

TEST (LocalNodeAutoConnect, NeverJoinsAServerOnThisMachineThatIsNotThisUsers)
{
    FakeNodeTable table;
    LocalNodeAutoConnect autoConnect (table);

    // Nothing listens where it says it does (a record or announcement left behind).
    juce::StreamingSocket probe;
    ASSERT_TRUE (probe.createListener (0));
    // Binding and closing again yields a port number that was free a moment ago, so nothing is
    // expected to listen there.
    const auto freedPort = probe.getBoundPort();
    probe.close();
    FakeNode gone ("127.0.0.1", freedPort);
    table.report (gone);
    EXPECT_EQ (gone.connects, 0);

    // The part above needs no special rights and has already run when the rest is skipped.
    if (! tavra::test::OtherUserProcess::canChangeUser())
        GTEST_SKIP() << "needs root to listen as another user";

    // Another user's program listening there, found by DNS-SD as this user's server would be.
    tavra::test::OtherUserListener other (freedPort);
    // Without this wait the port could still be closed, and the zero below would merely repeat the
    // case above instead of testing the owner.
    ASSERT_TRUE (tavra::test::waitUntil ([&] { return other.isListening(); }));
    FakeNode impostor ("127.0.0.1", freedPort);
    table.report (impostor);
    EXPECT_EQ (impostor.connects, 0);
}
