/*
 * Provides a node whose whole state is one info record and whose traffic is whatever a test passes
 * in. State changes go out to the registered listeners, while messages take the separate way
 * through the handler map, after being written to bytes and read back.
 */
#pragma once

#include "shared/network/nodes/INode.h"
#include "shared/network/dispatch/ListenerArray.h"

namespace tavra::test
{
    /** A server node without a network: tests deliver its messages through its handler map and
        change its connected state by hand.
    */
    class FakeNode : public maronel::network::INode
    {
    public:
        explicit FakeNode (juce::int64 id)    { info.id = id; info.type = maronel::network::NodeType::Server; }
        /* Listeners still registered learn here that the node is going, while its members still
           exist. */
        ~FakeNode() override                  { listeners.call ([] (Listener& l) { l.nodeDeleted(); }); }

        /* A new listener gets the current state at once, so it need not wait for the next change. */
        void addListener (Listener* l) override         { listeners.add (l); l->nodeChanged (info); }
        void removeListener (Listener* l) override      { listeners.remove (l); }
        void connect() override                         {}
        void disconnect() override                      {}
        maronel::network::MessageClientMap& getMessageClientMap() override  { return map; }
        int getConnectionId() const override            { return info.connected ? 5 : -1; }
        juce::String getName() const override           { return "server"; }
        juce::String getAddress() const override        { return "127.0.0.1"; }
        int getUdpPort() const override                 { return -1; }
        juce::int64 getId() const override              { return info.id; }
        maronel::network::NodeInfo getInfo() const override     { return info; }
        maronel::network::NodeType getType() const override     { return info.type; }
        bool isConnected() const override               { return info.connected; }
        maronel::network::SocketAddress getSocketAddress() const override { return {}; }

        void setConnected (bool connected)
        {
            /* Set before the listeners are called, so that one asking isConnected or
               getConnectionId inside nodeChanged gets the new state. */
            info.connected = connected;
            listeners.call ([this] (Listener& l) { l.nodeChanged (info); });
        }

        /** Hands a message to the node's handlers as its connection would. */
        void receive (const maronel::network::BaseMessage& message)
        {
            /* A message has to fit in 1 << 20 = 1048576 bytes. The reading stream is given the
               number of bytes written, not the buffer size, so a handler cannot mistake the zeros
               behind the message for content. */
            std::vector<juce::uint8> bytes (1 << 20);
            auto out = maronel::network::NetworkStream::forWriting (bytes.data(), bytes.size());
            message.serialise (out);
            auto in = maronel::network::NetworkStream::forReading (bytes.data(), out.getBytesWritten());
            map.dispatch (in);
        }

    private:
        maronel::network::NodeInfo info;
        maronel::network::MessageClientMap map;
        maronel::network::ListenerArray<Listener> listeners;
    };
}
