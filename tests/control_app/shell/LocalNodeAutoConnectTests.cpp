#include "control_app/shell/LocalNodeAutoConnect.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
    struct FakeNodeTable : maronel::network::INodeStateManager
    {
        void addListener (Listener* l) override      { listeners.add (l); }
        void removeListener (Listener* l) override   { listeners.removeFirstMatchingValue (l); }

        using Report = void (Listener::*) (maronel::network::INode*);

        void report (maronel::network::INode& node, Report kind = &Listener::nodeAdded)
        {
            for (auto* l : listeners)
                (l->*kind) (&node);
        }

        juce::Array<Listener*> listeners;
    };

    struct FakeNode : maronel::network::INode
    {
        explicit FakeNode (juce::String a) : address (std::move (a)) {}

        void addListener (Listener*) override                           {}
        void removeListener (Listener*) override                        {}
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
        maronel::network::SocketAddress getSocketAddress() const override { return {}; }

        juce::String address;
        int connects = 0;
        maronel::network::MessageClientMap handlers;
    };
}

TEST (LocalNodeAutoConnect, ConnectsServersOnThisMachineOnlyOncePerReport)
{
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
            FakeNode node (address);
            table.report (node, kind);
            EXPECT_EQ (node.connects, 1);
        }

        for (const auto& address : elsewhere)
        {
            SCOPED_TRACE (address);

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
