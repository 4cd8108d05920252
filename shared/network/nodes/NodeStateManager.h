#pragma once

#include "shared/network/messages/AnnounceMessage.h"
#include "shared/network/messages/GoodByeMessage.h"
#include "shared/network/messages/MeterRequestMessage.h"
#include "shared/network/nodes/INodeStateManager.h"
#include "shared/network/dispatch/ListenerArray.h"
#include "shared/network/dispatch/MessageClientMap.h"
#include "shared/network/nodes/Node.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace maronel::network
{
    /** The table of peer nodes, by id, filled by Announce messages and discovery and emptied by
        GoodBye messages, discovery and the controller's stop.

        The network controller owns it, calls init() before use, and gives it the functions that
        accept, open and close connections and that answer a UDP Announce.

        Datagrams can come from anyone, so what they can do is bounded: nodes that are not connected
        (known from UDP alone, or whose connection was lost) are capped and leave the table once
        unheard for a while (expireNodes), nodes reported by discovery excepted; Announce replies go
        to each address at most once per interval. A node connected over TCP is moved or removed only
        over its own connection: a datagram from its address cannot say goodbye for it, and an Announce
        naming it over another connection is ignored.

        Peers that connect, announce themselves and leave cannot grow the table either: a new node that
        comes over TCP while the unconnected ones are at their cap first removes, of the nodes whose
        connection has closed, the one unheard longest; and an Announce over a connection that has
        closed by the time it is handled (see setConnectionCheck) makes no node.

        A server's address can be stale (a restarted server has its old id on a new port, and DNS-SD
        or a record may still name the old one): the latest address reported for a node that is not
        connected replaces the one it has, and a node whose connect() found no server there is
        connected again, on the message thread after the report, once an address is reported for it anew.

        Every operation holds the
        table's recursive lock for its whole duration, listener calls included. Lock order: the
        discovery lock, then this lock, then the connection list's lock or a handler map's lock.
    */
    class NodeStateManager : public INodeStateManager,
                             private juce::AsyncUpdater
    {
    public:
        /** Marks the connection usable once the peer's Announce has arrived over it. */
        using ConnectionAcceptedFunction = std::function<void (int connectionId)>;

        /** Answers a UDP Announce with the local node's Announce to (peer IP text, peer UDP port). */
        using SendReplyFunction = std::function<void (const juce::String& address, int udpPort)>;

        /** True while the connection with that id is open. */
        using ConnectionCheck = std::function<bool (int connectionId)>;

        struct Limits
        {
            int maximumUnconnectedNodes = 64;
            int unconnectedNodeLifetimeMs = 60000;
            int replyIntervalMs = 1000;     // between Announce replies to one address
        };

        /** The local node's info is the controller's; it must outlive this table. */
        explicit NodeStateManager (const NodeInfo& localInfo);

        /** Unregisters from the controller's handler map (which must still exist) and destroys the
            nodes that are left, without telling the table's listeners.
        */
        ~NodeStateManager() override;

        void addListener (INodeStateManager::Listener* listener) override;
        void removeListener (INodeStateManager::Listener* listener) override;

        /** Registers the Announce, GoodBye and meter-request handlers on the controller's map and keeps
            the functions.
        */
        void init (MessageClientMap& controllerMap,
                   ConnectionAcceptedFunction connectionAccepted,
                   Node::ConnectFunction connectFunction,
                   Node::DisconnectFunction disconnectFunction);

        void setSendReplyFunction (SendReplyFunction sendReply);

        /** Without one, every connection an Announce names counts as open. */
        void setConnectionCheck (ConnectionCheck check);

        void setLimits (const Limits& newLimits);

        /** Removes the nodes that are not connected, not from discovery and unheard for longer than
            the lifetime (listeners hear nodeRemoved). The controller calls it now and then.
        */
        void expireNodes();

        /** Puts a node in the table, or keeps the one already there under that id (which takes the
            address when it is not connected); either way the listeners hear nodeAdded. Used by
            discovery and the server record for servers they find.
        */
        INode* createAndAddNode (const SocketAddress& address, juce::int64 id, NodeType type, const juce::String& name);

        /** The node with that id, or null. */
        INode* getNode (juce::int64 id) const;

        /** The node of that type with the lowest id, or null. */
        INode* getFirstNodeOfType (NodeType type) const;

        /** Calls the function for every node in id order, holding the lock. */
        void forEachNode (const std::function<void (INode&)>& function) const;

        int getNumNodes() const;

        void onAnnounceReceived (const AnnounceMessage& announce);
        void onGoodByeReceived (const GoodByeMessage& goodBye);

        /** A connected node's meter request, over its own connection: listeners hear
            nodeMeterRequestChanged. Anything else is ignored.
        */
        void onMeterRequestReceived (const MeterRequestMessage& request);

        /** The meter groups of the device that the node with that id takes (Node::getMeterGroupsTaken);
            0 for a node that is not there or not connected.
        */
        juce::int64 getMeterGroupsTaken (juce::int64 nodeId, int deviceKey) const;

        /** Disconnects the node, tells the listeners nodeRemoved, and destroys it. Safe from inside
            one of the node's own handlers: its dispatcher stops delivering once it is destroyed.
        */
        void removeNode (juce::int64 id);

        /** Discovery saw the node under a new address: listeners hear nodeUpdated, and a node waiting
            to connect (Node::isWaitingToConnect) is connected there.
        */
        void updateNodeAddress (const SocketAddress& address, juce::int64 id);

        /** Called by the controller when a connection is gone: the node on it, if any, is reported
            disconnected and stays in the table.
        */
        void onConnectionLost (int connectionId);

        /** The controller stops: every node is removed (listeners hear nodeRemoved) and destroyed. */
        void removeAllNodes();

        const juce::CriticalSection& getLock() const noexcept   { return lock; }

    private:
        Node* findNode (juce::int64 id) const;
        Node* addNode (const SocketAddress& address, juce::int64 id, NodeType type, const juce::String& name);
        void registerNodeHandlers (Node& node);
        void sendReplyTo (const Node& node, int udpPort);
        int countUnconnectedNodes() const;
        bool removeClosedNodeUnheardLongest();

        /** Connects the node again after the current notification, if it still waits then. */
        void connectAgainLater (const Node& node);
        void handleAsyncUpdate() override;

        template <typename Call>
        void callListeners (Call&& call)    { listeners.call (std::forward<Call> (call)); }

        juce::CriticalSection lock;
        std::map<juce::int64, std::unique_ptr<Node>> nodes;
        std::set<juce::int64> nodesBeingRemoved;
        std::set<juce::int64> nodesToConnectAgain;
        Limits limits;
        std::map<juce::String, juce::uint32> lastReplyMs; // by address
        const NodeInfo& localInfo;
        ListenerArray<INodeStateManager::Listener> listeners;

        MessageClientMap* controllerMap = nullptr;
        ConnectionAcceptedFunction connectionAccepted;
        SendReplyFunction sendReply;
        ConnectionCheck isOpenConnection;
        Node::ConnectFunction connectFunction;
        Node::DisconnectFunction disconnectFunction;

        JUCE_DECLARE_NON_COPYABLE (NodeStateManager)
    };
}
