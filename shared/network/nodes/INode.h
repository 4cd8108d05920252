#pragma once

#include "shared/network/dispatch/MessageClientMap.h"
#include "shared/network/nodes/NodeInfo.h"
#include "shared/network/tcp/SocketAddress.h"

#include <juce_core/juce_core.h>

namespace maronel::network
{
    /** A peer node in the node table: a device server found by discovery, or a client that announced
        itself. Each node has its own handler map: register there the handlers for messages that
        arrive over this node's TCP connection.

        Use a node on the message thread. Another thread that reads it must hold the node table's lock
        (NodeStateManager::getLock()), and may not keep the pointer beyond it: nodes are destroyed when
        they are removed from the table.
    */
    class INode
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;

            /** The node's identity or connected state changed; also called once when the listener is added. */
            virtual void nodeChanged (const NodeInfo&) {}

            /** The node is being destroyed. */
            virtual void nodeDeleted() {}
        };

        virtual ~INode() = default;

        /** Adds the listener (once) and at once calls its nodeChanged with the node's current info. */
        virtual void addListener (Listener* listener) = 0;
        virtual void removeListener (Listener* listener) = 0;

        /** Opens a TCP connection to the node unless it is connected; blocks for up to 30 s. */
        virtual void connect() = 0;

        /** Closes the node's TCP connection. */
        virtual void disconnect() = 0;

        virtual MessageClientMap& getMessageClientMap() = 0;

        /** The connection the node's Announce arrived on, or -1. */
        virtual int getConnectionId() const = 0;
        virtual juce::String getName() const = 0;

        /** The node's IP address text, without the port. */
        virtual juce::String getAddress() const = 0;

        /** The UDP port the node announced, or -1. */
        virtual int getUdpPort() const = 0;
        virtual juce::int64 getId() const = 0;

        virtual NodeInfo getInfo() const = 0;
        virtual NodeType getType() const = 0;
        virtual bool isConnected() const = 0;

        /** The node's IP address and TCP listening port. */
        virtual SocketAddress getSocketAddress() const = 0;
    };
}
