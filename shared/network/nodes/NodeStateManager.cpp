/*
 * Keeps the table of peer nodes and decides which messages may change it. Announces create or
 * refresh nodes, and one over TCP also connects its node; goodbyes, expiry and the cap on
 * unconnected nodes remove them. One lock guards the table, and it is taken again by nested calls,
 * so listeners are called while it is held. Reconnecting is the exception: ids are queued under
 * the lock and connected later from handleAsyncUpdate() without it, because connecting blocks.
 * init() has to run before nodes are added, since each node copies the connect and disconnect
 * functions when it is created.
 */
#include "shared/network/nodes/NodeStateManager.h"
#include "shared/network/messages/Packet.h"

#include <utility>

namespace maronel::network
{
    NodeStateManager::NodeStateManager (const NodeInfo& local) : localInfo (local)
    {
    }

    NodeStateManager::~NodeStateManager()
    {
        // A queued reconnect must not run on a manager that is being destroyed.
        cancelPendingUpdate();

        if (controllerMap != nullptr)
        {
            // These handlers capture this, so they have to leave the map first. The map given to
            // init() must therefore outlive the manager.
            controllerMap->removeHandler<AnnounceMessage>();
            controllerMap->removeHandler<GoodByeMessage>();
            controllerMap->removeHandler<MeterRequestMessage>();
        }

        const juce::ScopedLock sl (lock);
        nodes.clear();
    }

    void NodeStateManager::addListener (INodeStateManager::Listener* listener)
    {
        const juce::ScopedLock sl (lock);
        listeners.add (listener);
    }

    void NodeStateManager::removeListener (INodeStateManager::Listener* listener)
    {
        const juce::ScopedLock sl (lock);
        listeners.remove (listener);
    }

    void NodeStateManager::init (MessageClientMap& map,
                                 ConnectionAcceptedFunction accepted,
                                 Node::ConnectFunction connect,
                                 Node::DisconnectFunction disconnect)
    {
        const juce::ScopedLock sl (lock);

        controllerMap = &map;
        connectionAccepted = std::move (accepted);
        connectFunction = std::move (connect);
        disconnectFunction = std::move (disconnect);

        // These handlers serve connections that deliver to the shared map; connections a node
        // opened deliver to the node's own map, see registerNodeHandlers().
        map.addHandler<AnnounceMessage> ([this] (const AnnounceMessage& m) { onAnnounceReceived (m); });
        map.addHandler<GoodByeMessage> ([this] (const GoodByeMessage& m) { onGoodByeReceived (m); });
        map.addHandler<MeterRequestMessage> ([this] (const MeterRequestMessage& m) { onMeterRequestReceived (m); });
    }

    void NodeStateManager::setSendReplyFunction (SendReplyFunction function)
    {
        const juce::ScopedLock sl (lock);
        sendReply = std::move (function);
    }

    void NodeStateManager::setConnectionCheck (ConnectionCheck check)
    {
        const juce::ScopedLock sl (lock);
        isOpenConnection = std::move (check);
    }

    void NodeStateManager::setLimits (const Limits& newLimits)
    {
        const juce::ScopedLock sl (lock);
        limits = newLimits;
    }

    //==============================================================================
    INode* NodeStateManager::createAndAddNode (const SocketAddress& address, juce::int64 id, NodeType type, const juce::String& name)
    {
        const juce::ScopedLock sl (lock);
        auto* node = addNode (address, id, type, name);
        // From here on the node is exempt from expiry and does not count towards the limit on
        // unconnected nodes.
        node->setFromDiscovery();
        return node;
    }

    Node* NodeStateManager::addNode (const SocketAddress& address, juce::int64 id, NodeType type, const juce::String& name)
    {
        const juce::ScopedLock sl (lock);

        // Inserts an empty entry for an unknown id, which is filled just below while the lock is
        // still held, so no other thread can find a null node.
        auto& entry = nodes[id];
        auto moved = false;

        if (entry == nullptr)
        {
            entry = std::make_unique<Node> (address, id, type, name, connectFunction, disconnectFunction);
        }
        else if (! entry->isConnected() && entry->getSocketAddress() != address)
        {
            // Reported anew while not connected: the address it has may be one the server has left.
            entry->setSocketAddress (address);
            moved = true;
        }

        auto* node = entry.get();
        registerNodeHandlers (*node);
        callListeners ([node] (INodeStateManager::Listener& l) { l.nodeAdded (node); });

        // Comes after nodeAdded because a listener may connect the node there; it is then no
        // longer waiting and nothing is queued.
        if (moved)
            connectAgainLater (*node);

        return node;
    }

    void NodeStateManager::connectAgainLater (const Node& node)
    {
        if (! node.isWaitingToConnect())
            return;

        // Queued by id, not by pointer, as the node may be gone when the update runs. The set also
        // merges several address changes into one attempt.
        nodesToConnectAgain.insert (node.getId());
        triggerAsyncUpdate();
    }

    void NodeStateManager::handleAsyncUpdate()
    {
        std::set<juce::int64> ids;

        {
            const juce::ScopedLock sl (lock);
            // Takes the whole queue and leaves it empty, so an id queued during a slow connect
            // below goes into a later update instead of changing the set being walked.
            ids = std::exchange (nodesToConnectAgain, {});
        }

        for (auto id : ids)
        {
            Node* node = nullptr;

            {
                const juce::ScopedLock sl (lock);
                node = findNode (id);

                // A listener may have connected it meanwhile, or let it go.
                if (node == nullptr || ! node->isWaitingToConnect())
                    continue;
            }

            // Without the lock: connecting blocks, and nodes leave the table only on this thread.
            juce::Logger::writeToLog ("Connecting again to node " + juce::String::toHexString (id)
                                      + " at its new address " + node->getSocketAddress().toString());
            // If this fails too, the node keeps waiting and is tried again when its address next
            // changes; there is no timed retry.
            node->connect();
        }
    }

    void NodeStateManager::registerNodeHandlers (Node& node)
    {
        auto& map = node.getMessageClientMap();
        map.addHandler<AnnounceMessage> ([this] (const AnnounceMessage& m) { onAnnounceReceived (m); });
        map.addHandler<GoodByeMessage> ([this] (const GoodByeMessage& m) { onGoodByeReceived (m); });
    }

    INode* NodeStateManager::getNode (juce::int64 id) const
    {
        return findNode (id);
    }

    Node* NodeStateManager::findNode (juce::int64 id) const
    {
        const juce::ScopedLock sl (lock);
        const auto found = nodes.find (id);
        return found != nodes.end() ? found->second.get() : nullptr;
    }

    // Which node comes first is decided by the table's iteration order, not by age or connection
    // state. Null when there is none of that type.
    INode* NodeStateManager::getFirstNodeOfType (NodeType type) const
    {
        const juce::ScopedLock sl (lock);

        for (auto& [id, node] : nodes)
            if (node->getType() == type)
                return node.get();

        return nullptr;
    }

    void NodeStateManager::forEachNode (const std::function<void (INode&)>& function) const
    {
        const juce::ScopedLock sl (lock);

        // The function runs inside the loop over the table, so it must not add or remove nodes.
        for (auto& [id, node] : nodes)
            function (*node);
    }

    int NodeStateManager::getNumNodes() const
    {
        const juce::ScopedLock sl (lock);
        return (int) nodes.size();
    }

    //==============================================================================
    void NodeStateManager::onAnnounceReceived (const AnnounceMessage& announce)
    {
        // A node hears its own announces where the network echoes them.
        if (announce.nodeId == localInfo.id && announce.nodeType == localInfo.type)
            return;

        const juce::ScopedLock sl (lock);

        const auto overTcp = announce.transport == Packet::tcpTransport;

        // Its connection closed before the Announce was handled: a node connected over it would
        // never hear of the loss and stay for good.
        if (overTcp && isOpenConnection != nullptr && ! isOpenConnection (announce.connectionId))
            return;

        // A known node is refreshed further down. An unknown one is created here, provided the
        // Announce carries an address and, over UDP, the limit on unconnected nodes leaves room.
        auto* node = findNode (announce.nodeId);

        if (node == nullptr)
        {
            if (announce.address.isEmpty())
                return;

            if (! overTcp && countUnconnectedNodes() >= limits.maximumUnconnectedNodes)
                return;

            // A node over TCP is unconnected once its connection goes, so it makes its room now, from
            // the nodes whose connections have gone (those known from UDP alone are capped as they come).
            if (overTcp)
                while (countUnconnectedNodes() >= limits.maximumUnconnectedNodes && removeClosedNodeUnheardLongest()) {}

            const SocketAddress address { juce::IPAddress (announce.address),
                                          (juce::uint16) juce::jlimit (0, 65535, (int) announce.tcpPort) };
            // A node over TCP is added even if the loop above found nothing more to remove; the
            // limit turns away UDP nodes only. Listeners hear nodeAdded inside this call, before
            // update(), so at that point the node is still unconnected and has no UDP port.
            node = addNode (address, announce.nodeId, announce.nodeType, announce.name);
            node->update (announce);

            if (overTcp)
            {
                if (connectionAccepted)
                    connectionAccepted (announce.connectionId);

                // Called after update(), so listeners already see the node as connected and with
                // its connection id.
                callListeners ([node] (INodeStateManager::Listener& l) { l.nodeConnected (node); });
            }
            else
            {
                // A node first heard over UDP is answered whether or not it used broadcast; a
                // known one is answered only for a broadcast.
                sendReplyTo (*node, announce.udpPort);
            }

            return;
        }

        // A datagram naming a node whose TCP connection is up must come from that node's address:
        // anyone else could otherwise redirect the node's meter stream or its address.
        if (! overTcp && node->isConnected() && announce.address != node->getAddress())
            return;

        // The first connection wins until it is reported lost. A node on connection 3 that
        // announces itself over 5 stays on 3, and 5 is not accepted for it.
        if (overTcp && node->isConnected() && node->getConnectionId() != announce.connectionId)
        {
            juce::Logger::writeToLog ("Ignoring the announce of node " + juce::String::toHexString (announce.nodeId)
                                      + " over connection " + juce::String (announce.connectionId)
                                      + ": it is connected over connection " + juce::String (node->getConnectionId()));
            return;
        }

        // A known node gains its connection here, for example one found by discovery that
        // connect() has just reached. The connection is accepted before the node's own listeners
        // hear nodeChanged from update().
        if (overTcp && ! node->isConnected())
        {
            if (connectionAccepted)
                connectionAccepted (announce.connectionId);

            node->update (announce);
            callListeners ([node] (INodeStateManager::Listener& l) { l.nodeConnected (node); });
        }
        else
        {
            // Either a datagram or a repeated Announce on the same connection: the details are
            // refreshed, but nodeConnected is not sent again.
            node->update (announce);
        }

        if (announce.viaBroadcast == 1)
            sendReplyTo (*node, announce.udpPort);
    }

    void NodeStateManager::sendReplyTo (const Node& node, int udpPort)
    {
        if (! sendReply)
            return;

        const auto now = juce::Time::getMillisecondCounter();
        const auto address = node.getAddress();

        // The unsigned difference stays right when the counter wraps: from 0xFFFFFF00 to
        // 0x00000100 is 0x200, or 512 ms.
        if (auto found = lastReplyMs.find (address); found != lastReplyMs.end()
             && now - found->second < (juce::uint32) limits.replyIntervalMs)
            return;

        // Forged sources could grow the map: entries past their interval are of no further use.
        if (lastReplyMs.size() >= 1024)
            for (auto it = lastReplyMs.begin(); it != lastReplyMs.end();)
                it = now - it->second >= (juce::uint32) limits.replyIntervalMs ? lastReplyMs.erase (it) : std::next (it);

        // Every entry left is still within its interval, so the reply is dropped rather than
        // letting the map grow.
        if (lastReplyMs.size() >= 1024)
            return;

        // Keyed by IP address without the port, so several nodes on one machine share a single
        // reply interval.
        lastReplyMs[address] = now;
        sendReply (address, udpPort);
    }

    // Counts the nodes that expireNodes() could remove. The caller must hold the lock.
    int NodeStateManager::countUnconnectedNodes() const
    {
        int count = 0;

        for (auto& [id, node] : nodes)
            if (! node->isConnected() && ! node->isFromDiscovery())
                ++count;

        return count;
    }

    // Returns false when no node qualifies, which is what ends the caller's loop. The caller must
    // hold the lock.
    bool NodeStateManager::removeClosedNodeUnheardLongest()
    {
        const Node* oldest = nullptr;

        for (auto& [id, node] : nodes)
        {
            // A node keeps its connection id after a loss, so an unconnected node with an id once
            // had a connection. One known from UDP alone still has -1 and is never picked here.
            const auto connectionClosed = ! node->isConnected() && node->getConnectionId() != -1;

            // Nodes already being removed are skipped because removeNode() would do nothing for
            // them, and the caller's loop would pick the same one forever. The signed difference
            // orders times across a counter wrap: 0xFFFFFFF0 against 0x10 gives -32, so the first
            // is older.
            if (connectionClosed && ! node->isFromDiscovery() && nodesBeingRemoved.count (id) == 0
                 && (oldest == nullptr || (juce::int32) (node->getLastHeardMs() - oldest->getLastHeardMs()) < 0))
                oldest = node.get();
        }

        if (oldest == nullptr)
            return false;

        removeNode (oldest->getId());
        return true;
    }

    void NodeStateManager::expireNodes()
    {
        const juce::ScopedLock sl (lock);
        const auto now = juce::Time::getMillisecondCounter();

        // Ids are collected first, since removeNode() erases from the table and would upset the
        // loop over it.
        std::vector<juce::int64> expired;

        for (auto& [id, node] : nodes)
            if (! node->isConnected() && ! node->isFromDiscovery()
                 && (juce::int64) (now - node->getLastHeardMs()) > limits.unconnectedNodeLifetimeMs)
                expired.push_back (id);

        for (auto id : expired)
            removeNode (id);
    }

    // Over TCP the goodbye must come on the connection stored for the node. The test against -1
    // matters because a node that never had a connection stores -1 as well, and would otherwise
    // match a message without one.
    void NodeStateManager::onGoodByeReceived (const GoodByeMessage& goodBye)
    {
        const juce::ScopedLock sl (lock);

        auto* node = findNode (goodBye.nodeId);

        if (node == nullptr)
            return;

        // A node connected over TCP says goodbye over its connection; a datagram from its address
        // could come from anyone.
        const auto fromThatNode = goodBye.transport == Packet::tcpTransport
                                    ? goodBye.connectionId != -1 && node->getConnectionId() == goodBye.connectionId
                                    : ! node->isConnected() && goodBye.address == node->getAddress();

        if (fromThatNode)
            removeNode (goodBye.nodeId);
    }

    void NodeStateManager::onMeterRequestReceived (const MeterRequestMessage& request)
    {
        // A node speaks for itself only, over the connection its Announce came on.
        if (request.transport != Packet::tcpTransport || request.connectionId == -1)
            return;

        const juce::ScopedLock sl (lock);

        for (auto& [id, node] : nodes)
        {
            // The sender is identified by its connection alone. A request that arrives before the
            // node's Announce matches no node and is dropped.
            if (node->isConnected() && node->getConnectionId() == request.connectionId)
            {
                node->setMeterGroupsTaken (request.deviceKey, request.groups);
                auto* requester = node.get();
                // Listeners are told even when the groups are the same as before, because the
                // request also asks for the next frame.
                callListeners ([requester, key = request.deviceKey] (INodeStateManager::Listener& l) { l.nodeMeterRequestChanged (requester, key); });
                // At most one node is served, and the loop must not go on after the listeners ran,
                // as they may have changed the table.
                return;
            }
        }
    }

    juce::int64 NodeStateManager::getMeterGroupsTaken (juce::int64 nodeId, int deviceKey) const
    {
        const juce::ScopedLock sl (lock);
        const auto* node = findNode (nodeId);
        // An unknown node takes nothing, just like one that is not connected.
        return node != nullptr ? node->getMeterGroupsTaken (deviceKey) : 0;
    }

    // The order matters: mark the node, close its connections, tell the listeners, take it out of
    // the table, then destroy it. Listeners thus get a live node that can still be looked up. An
    // unknown id is ignored.
    void NodeStateManager::removeNode (juce::int64 id)
    {
        const juce::ScopedLock sl (lock);

        auto* node = findNode (id);

        // A listener that removes the node again while it is being removed changes nothing.
        if (node == nullptr || ! nodesBeingRemoved.insert (id).second)
            return;

        // Closing reports the loss, which can come back through onConnectionLost(); the node is
        // still in the table then, so listeners may hear nodeDisconnected before nodeRemoved.
        node->disconnect();
        callListeners ([node] (INodeStateManager::Listener& l) { l.nodeRemoved (node); });

        std::unique_ptr<Node> removed;

        // Looked up again because the listeners may have changed the table. The node is moved out
        // before it is destroyed, so whoever hears nodeDeleted no longer finds it there.
        if (auto found = nodes.find (id); found != nodes.end())
        {
            removed = std::move (found->second);
            nodes.erase (found);
        }

        nodesBeingRemoved.erase (id);

        // Destroying the node from inside one of its own handlers is safe: the dispatcher stops
        // draining once it is destroyed, and the running handler is kept alive by the map's dispatch.
        removed.reset();
    }

    void NodeStateManager::updateNodeAddress (const SocketAddress& address, juce::int64 id)
    {
        const juce::ScopedLock sl (lock);

        if (auto* node = findNode (id))
        {
            // Unlike addNode(), this replaces the address even while the node is connected; the
            // open connection is not touched.
            node->setSocketAddress (address);
            callListeners ([node] (INodeStateManager::Listener& l) { l.nodeUpdated (node); });
            // After the listeners, for the same reason as in addNode(): one of them may already
            // have connected the node.
            connectAgainLater (*node);
        }
    }

    void NodeStateManager::onConnectionLost (int connectionId)
    {
        const juce::ScopedLock sl (lock);

        Node* nodeOnConnection = nullptr;

        for (auto& [id, node] : nodes)
        {
            // The node whose connection this was is only noted here; connectionLost() makes it
            // forget the id below. The others drop the id from the connections they opened, which
            // covers one that closed before its Announce arrived: no listener hears of that.
            if (nodeOnConnection == nullptr && node->getConnectionId() == connectionId)
                nodeOnConnection = node.get();
            else
                node->forgetConnection (connectionId);
        }

        if (nodeOnConnection != nullptr)
        {
            // Listeners are called before the node's state changes, so isConnected() is still true
            // and its meter groups are still stored during nodeDisconnected. The node's own
            // listeners hear nodeChanged afterwards, with connected false.
            callListeners ([nodeOnConnection] (INodeStateManager::Listener& l) { l.nodeDisconnected (nodeOnConnection); });
            nodeOnConnection->connectionLost (connectionId);
        }
    }

    void NodeStateManager::removeAllNodes()
    {
        const juce::ScopedLock sl (lock);

        // Starts again from the beginning each time, since listeners may add or remove nodes and
        // no iterator can be kept across their calls.
        while (! nodes.empty())
        {
            auto first = nodes.begin();
            auto* node = first->second.get();
            // Copied before the listeners run, because the entry it comes from may be erased by
            // them.
            const auto id = first->first;

            callListeners ([node] (INodeStateManager::Listener& l) { l.nodeRemoved (node); });

            // A listener may have removed it already.
            if (auto found = nodes.find (id); found != nodes.end() && found->second.get() == node)
            {
                // Holds the node until the end of this block, so it is destroyed only after its
                // entry has left the table.
                auto removed = std::move (found->second);
                nodes.erase (found);
            }
        }
    }
}
