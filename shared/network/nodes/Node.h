#pragma once

#include "shared/network/messages/AnnounceMessage.h"
#include "shared/network/tcp/Connection.h"
#include "shared/network/nodes/INode.h"
#include "shared/network/dispatch/ListenerArray.h"
#include "shared/network/dispatch/MessageDispatcher.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <vector>

namespace maronel::network
{
    /** A peer node of the node table, with its own handler map and dispatcher: everything that
        arrives over a TCP connection this node opened goes to this node's handlers.

        Created and changed by NodeStateManager, under the table's lock.
    */
    class Node : public INode
    {
    public:
        /** Opens a TCP connection to the address (blocking) and returns it, or null. */
        using ConnectFunction = std::function<Connection* (const SocketAddress&)>;

        /** Closes the connection with that id and reports it lost. */
        using DisconnectFunction = std::function<void (int connectionId)>;

        static constexpr int dispatcherQueueLimit = 1000;

        Node (const SocketAddress& address, juce::int64 id, NodeType type, const juce::String& name,
              ConnectFunction connectFunction, DisconnectFunction disconnectFunction);

        /** Tells the node's listeners nodeDeleted. */
        ~Node() override;

        void addListener (Listener* listener) override;
        void removeListener (Listener* listener) override;

        /** Does nothing while connected. Otherwise opens a connection and points it at this node's
            dispatcher, or logs "Failed connection to: ip:port". Call on the message thread.

            The node wants its connection from then on, until disconnect(): while none is up or on its
            way (see isWaitingToConnect), the node table connects it again when it learns a new address.
        */
        void connect() override;

        /** Closes the node's connection, and any connection connect() opened that has not carried
            the node's Announce yet; the node no longer wants one.
        */
        void disconnect() override;

        MessageClientMap& getMessageClientMap() override        { return messageClientMap; }
        IMessageDispatcher& getMessageDispatcher()              { return messageDispatcher; }

        int getConnectionId() const override                    { return connectionId; }
        juce::String getName() const override                   { return info.name; }
        juce::String getAddress() const override                { return address.ip.toString(); }
        int getUdpPort() const override                         { return udpPort; }
        juce::int64 getId() const override                      { return info.id; }
        NodeInfo getInfo() const override                       { return info; }
        NodeType getType() const override                       { return info.type; }
        bool isConnected() const override                       { return info.connected; }
        SocketAddress getSocketAddress() const override         { return address; }

        /** Takes the ports, address and identity from an Announce; an Announce over TCP marks a node
            that is not connected as connected on that connection. Listeners hear nodeChanged when the
            node became connected or its id, type or name changed.
        */
        void update (const AnnounceMessage& announce);

        void setSocketAddress (const SocketAddress& newAddress)  { address = newAddress; }

        /** connect() was asked for since the last disconnect(), and no connection it opened is up or
            waiting for the server's Announce: the last attempt found no server (a stale address), or
            the server went.
        */
        bool isWaitingToConnect() const noexcept
        {
            return connectWanted && ! info.connected && openedConnectionIds.empty();
        }

        /** The connection with that id is gone: forgets it, and when it was the node's connection and
            the node was connected, marks it disconnected (listeners hear nodeChanged).
        */
        void connectionLost (int lostConnectionId);

        /** The meter groups of the device (by key) that the node takes while connected: those its
            last meter request asked for, or every group when it does not ask (an older program).
        */
        juce::int64 getMeterGroupsTaken (int deviceKey) const;

        /** What the node's meter request asked for; forgotten when its connection goes. Requests
            for more devices than a server could have are ignored.
        */
        void setMeterGroupsTaken (int deviceKey, juce::int64 groups);

        static constexpr size_t maximumMeterDevices = 64;

        /** Forgets a connection connect() opened, without touching the node's state. */
        void forgetConnection (int lostConnectionId);

        /** Nodes that discovery reported stay in the table; others leave it once unheard for a while. */
        bool isFromDiscovery() const noexcept                   { return fromDiscovery; }
        void setFromDiscovery() noexcept                        { fromDiscovery = true; }

        /** The millisecond counter's time of the node's last Announce, or of its creation. */
        juce::uint32 getLastHeardMs() const noexcept            { return lastHeardMs; }

    private:
        MessageClientMap messageClientMap;
        MessageDispatcher messageDispatcher { messageClientMap, dispatcherQueueLimit };
        NodeInfo info;
        int connectionId = -1;
        int udpPort = -1;
        SocketAddress address;
        ConnectFunction connectFunction;
        DisconnectFunction disconnectFunction;
        std::vector<int> openedConnectionIds; // opened by connect(), not yet known to be lost
        std::map<int, juce::int64> meterGroupsTaken; // by device key
        bool connectWanted = false;
        bool fromDiscovery = false;
        juce::uint32 lastHeardMs = juce::Time::getMillisecondCounter();
        ListenerArray<INode::Listener> listeners;

        JUCE_DECLARE_NON_COPYABLE (Node)
    };
}
