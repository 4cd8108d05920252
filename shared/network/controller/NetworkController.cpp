/*
 * Runs the local node's life on the network: start wires the node table to the controller, opens
 * UDP and TCP, then advertises or discovers. A new connection is counted and sent an announce, and
 * stays restricted until connectionAccepted marks it as connected; that flag also decides who gets
 * messages meant for all connections and what housekeeping still watches. Outgoing messages pass
 * through sendMessage, which stamps and serialises them, and transmit, which picks the receivers.
 * Losses found by the framework and closings made here meet in onConnectionLost. stop says goodbye
 * before it closes anything, and is final.
 */
#include "shared/network/controller/NetworkController.h"
#include "shared/network/dispatch/MessageThreadTimer.h"
#include "shared/network/messages/AnnounceMessage.h"
#include "shared/network/messages/GoodByeMessage.h"
#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/nodes/NodeIdentity.h"

#include <vector>

namespace maronel::network
{
    namespace
    {
        // Called from the constructor's initialiser list, so the advertiser and the node table,
        // which are built from localInfo, already get the final id.
        NodeInfo withDerivedId (NodeInfo info)
        {
            if (info.id == 0)
            {
                const auto identity = NodeIdentity::deriveForThisMachine (NodeIdentity::getApplicationName());
                info.id = identity.id;
                juce::Logger::writeToLog (identity.describe());
            }

            return info;
        }

        bool isTcp (TransportMode mode) noexcept
        {
            // Decides the packet's transport and its size limit in sendMessage; UdpToAllNodes
            // counts as UDP although it picks its receivers by their connected state.
            return mode == TransportMode::TcpToConnection || mode == TransportMode::TcpToAllConnections;
        }
    }

    /** Closes connections that stay silent or never announce themselves, and lets the node table expire
        nodes. It runs only while there is such a connection or node to watch, so that a server nobody
        talks to is not woken for it; a new connection or a node that may expire starts it again.
    */
    class NetworkController::Housekeeping : public MessageThreadTimer,
                                            public INodeStateManager::Listener
    {
    public:
        explicit Housekeeping (NetworkController& c) : owner (c) {}

        void timerCallback() override
        {
            owner.closeSilentConnections();
            owner.nodeStateManager.expireNodes();

            // Asked after the closing and expiring above, so the tick that deals with the last
            // watched item also ends the timer.
            if (! owner.hasHousekeepingToDo())
                stopTimer();
        }

        void wake()
        {
            // Ticks at a quarter of the shorter deadline, held between 10 and 1000 ms: deadlines
            // of 10000 and 2000 ms give 500 ms, so a connection overstays by about a quarter of
            // its deadline at most. A running timer is left alone, so a burst of new connections
            // cannot keep pushing the next tick back.
            if (! isTimerRunning())
                startTimer (juce::jlimit (10, 1000, juce::jmin (owner.config.announceDeadlineMs, owner.config.firstMessageDeadlineMs) / 4));
        }

        // A node that is added or loses its connection may expire from then on, which is what the
        // timer has to watch.
        void nodeAdded (INode*) override            { wake(); }
        void nodeDisconnected (INode*) override     { wake(); }

    private:
        NetworkController& owner;
    };

    /** Has discovery resolve again a server this client cannot reach, until it is reached or gone: a
        server that restarted at once under the same name is found at its new address no other way.
    */
    class NetworkController::Rediscovery : public INodeStateManager::Listener
    {
    public:
        explicit Rediscovery (NetworkDiscovery::ServerDiscovery& d) : discovery (d) {}

        void nodeDisconnected (INode* node) override    { discovery.startResolvingAgain (node->getId()); }
        void nodeConnected (INode* node) override       { discovery.stopResolvingAgain (node->getId()); }
        void nodeRemoved (INode* node) override         { discovery.stopResolvingAgain (node->getId()); }

    private:
        NetworkDiscovery::ServerDiscovery& discovery;
    };

    // Members are initialised in the order the class declares them, not in the order of this list.
    // messageClientMap must stay declared before messageDispatcher, and serverDiscovery before
    // rediscovery, because the later one is built from the earlier.
    NetworkController::NetworkController (const NetworkControllerConfig& configToUse, const NodeInfo& local,
                                          ApprovalCallback approvalCallback)
        : config (configToUse),
          localInfo (withDerivedId (local)),
          messageDispatcher (messageClientMap, config.dispatcherQueueLimit,
                             [this] (int connectionId) { return isAcceptedConnection (connectionId); }),
          udpServer (config.udpBufferSize),
          connectionServer (*this, std::move (approvalCallback)),
          advertiser (localInfo, config),
          serverDiscovery (config.serviceType, config.dnsSdRetryIntervalMs),
          nodeStateManager (localInfo),
          housekeeping (std::make_unique<Housekeeping> (*this)),
          rediscovery (std::make_unique<Rediscovery> (serverDiscovery))
    {
        connectionServer.setLimits (config.connectionLimits);
        nodeStateManager.setLimits (config.nodeLimits);
    }

    NetworkController::~NetworkController()
    {
        // Does nothing if the controller was never started or is already stopped, so the steps
        // below cannot rely on it. In a destructor the call reaches this class's stop, not an
        // override in a derived class.
        stop();
        // Discovery's callbacks use nodeStateManager, which is declared after serverDiscovery and
        // therefore destroyed before it. Discovery has to end here, while the node table still
        // exists.
        serverDiscovery.stop (2000);
        advertiser.stop (2000);
        // The listener goes before the connections, so that no new one is accepted after they have
        // been closed.
        connectionServer.stop();

        // Connections deliver into the dispatchers of this controller and its nodes: close them first.
        closeAllConnections();
        udpServer.stop();
    }

    void NetworkController::configureConnection (Connection& connection)
    {
        // A connection of another type passes through without these two limits.
        if (auto* framed = dynamic_cast<FramedSocketConnection*> (&connection))
        {
            framed->setMaximumBacklog (config.maximumBacklogBytes);

            // Until the peer has announced itself it can make us hold no more than a small block.
            framed->setBlockSizeLimit (config.maximumBlockSizeBeforeAnnounce);
        }

        if (localInfo.type == NodeType::Server)
            connection.setDispatcher (&messageDispatcher);
    }

    //==============================================================================
    bool NetworkController::start (std::function<void()> onNoFirewallRule)
    {
        if (started)
            return true;

        // wasStopped is set by stop and never cleared, so a new run needs a new controller.
        if (wasStopped)
            return false;

        // The node table gets its ways back into the controller before a socket is opened, so that
        // the first announce to arrive can already be acted on.
        nodeStateManager.init (messageClientMap,
                               [this] (int connectionId) { connectionAccepted (connectionId); },
                               [this] (const SocketAddress& address) { return connectToNode (address); },
                               [this] (int connectionId) { disconnect (connectionId); });

        nodeStateManager.setSendReplyFunction ([this] (const juce::String& address, int port)
        {
            // Replies go straight to the given address and UDP port, not out by broadcast.
            sendAnnounce (address, TransportMode::UdpUnicast, port);
        });

        nodeStateManager.setConnectionCheck ([this] (int connectionId)
        {
            const auto connection = findConnection (connectionId);
            // A connection that is already closing counts as gone, even while it can still be
            // found by its id.
            return connection != nullptr && ! connection->isClosing();
        });

        // The conditional covers the whole && expression: udpPort becomes -1 both when UDP is
        // switched off and when binding fails. Port 0 lets the system choose, so the real number
        // is read back. This comes before listening because the announce sent to each new
        // connection carries udpPort.
        udpPort = config.receivesUdp && udpServer.start (0, config.bindAddress, &messageDispatcher) ? udpServer.getBoundPort() : -1;
        udpClient.open (0, config.bindAddress);

        const auto listening = connectionServer.startListening ([this] (Connection* c) { return onConnectionMade (c); },
                                                                [this] (int id) { onConnectionLost (id); });

        // Without a listener neither advertising nor discovery begins, yet start still returns
        // true.
        if (listening)
        {
            tcpPort = connectionServer.getBoundPort();

            if (localInfo.type == NodeType::Server)
            {
                advertiser.start (tcpPort, std::move (onNoFirewallRule));
            }
            else if (localInfo.type == NodeType::ControlClient)
            {
                // The callbacks and the listener are in place before discovery starts, so the
                // first server found already reaches the node table.
                bindDiscoveryToNodeTable();
                nodeStateManager.addListener (rediscovery.get());
                serverDiscovery.start();
            }
        }

        // Not before there is something to watch: until some timer runs, JUCE's timer thread does not
        // even exist, and a server nobody talks to is not woken for it.
        nodeStateManager.addListener (housekeeping.get());

        // The listener hears only of later changes, and onConnectionMade does not wake the timer
        // while started is false. This check picks up connections and nodes that were there
        // before.
        if (hasHousekeepingToDo())
            housekeeping->wake();

        started = true;
        return true;
    }

    void NetworkController::bindDiscoveryToNodeTable()
    {
        serverDiscovery.serverAdded = [this] (const SocketAddress& address, juce::int64 id, NodeType type, const juce::String& name)
        {
            nodeStateManager.createAndAddNode (address, id, type, name);
        };

        serverDiscovery.serverChanged = [this] (const SocketAddress& address, juce::int64 id, NodeType, const juce::String&)
        {
            // A change moves the existing node to its new address; the type and name that come
            // with it are not used.
            nodeStateManager.updateNodeAddress (address, id);
        };

        serverDiscovery.serverRemoved = [this] (juce::int64 id)
        {
            nodeStateManager.removeNode (id);
        };
    }

    void NetworkController::stop()
    {
        if (! started)
            return;

        // Nobody receives on the configured UDP port, so a server's goodbye reaches no one: its clients
        // notice through the lost connection and the DNS-SD removal.
        GoodByeMessage goodBye;
        goodBye.nodeId = localInfo.id;
        goodBye.address = config.broadcastAddress;

        // A goodbye that cannot be serialised or sent must not keep the rest of the shutdown from
        // running.
        try
        {
            sendMessage (goodBye, localInfo.type == NodeType::Server ? TransportMode::UdpBroadcast
                                                                      : TransportMode::TcpToAllConnections);
        }
        catch (const std::exception&) {}

        // Sends only queue: give the goodbye a moment to go out, however many peers there are.
        const auto goodByeDeadline = juce::Time::getMillisecondCounter() + (juce::uint32) goodByeWaitMs;

        // The connections share one deadline, so the total wait does not grow with their number.
        // With the deadline at 10500, a connection reached at 10200 gets 300 ms; at 10600 the jmin
        // makes the difference 0, where a plain unsigned subtraction would wrap to a huge value.
        for (const auto& connection : getConnections())
            connection->waitUntilSent ((int) (goodByeDeadline - juce::jmin (goodByeDeadline, juce::Time::getMillisecondCounter())));

        // Runs while started is still true and the connections are open, so the callback can still
        // send.
        if (stoppedCallback != nullptr)
            stoppedCallback();

        started = false;
        wasStopped = true;
        // Both listeners leave before connections and nodes are taken down; otherwise a node event
        // caused by that could start the timer or a new resolve.
        nodeStateManager.removeListener (housekeeping.get());
        nodeStateManager.removeListener (rediscovery.get());
        housekeeping->stopTimer();

        closeAllConnections();
        // Closing this way reports no losses, so onConnectionLost does not count down and the
        // counter is reset by hand.
        connectionCount = 0;

        udpServer.stop();
        advertiser.stop (2000);
        nodeStateManager.removeAllNodes();
    }

    //==============================================================================
    void NetworkController::sendMessage (MaronelBaseMessage& message, TransportMode mode, int target)
    {
        if (! started)
            return;

        message.headerFlag = 1;
        // The atomic increment gives each message its own number even when several threads send at
        // once.
        message.sequence = sequenceCounter.fetch_add (1);

        const auto tcp = isTcp (mode);

        // Serialised once, into a buffer that grows with the message: a whole tree, however large,
        // goes out as one message.
        Packet packet (0, tcp ? Packet::tcpTransport : Packet::udpTransport);
        // A broadcast ignores the address in the message; the other modes take it over, though
        // UdpToAllNodes replaces it for each node in transmit.
        packet.address = mode == TransportMode::UdpBroadcast ? config.broadcastAddress : message.address;
        packet.writeMessage (message, (std::size_t) (tcp ? maximumTcpMessageSize : config.udpBufferSize));
        transmit (packet, mode, target);
    }

    bool NetworkController::isHousekeepingRunning() const
    {
        return housekeeping->isTimerRunning();
    }

    bool NetworkController::hasHousekeepingToDo() const
    {
        // isConnected means that the peer has announced itself, not that the socket is open:
        // connectionAccepted sets it.
        for (const auto& connection : getConnections())
            if (! connection->isConnected())
                return true;

        // A node that is not connected may expire.
        bool mayExpire = false;
        // The visit does not end early, so the flag is carried along and once true stays true.
        nodeStateManager.forEachNode ([&mayExpire] (INode& node) { mayExpire = mayExpire || ! node.isConnected(); });
        return mayExpire;
    }

    void NetworkController::closeSilentConnections()
    {
        // Closing waits until the walk is over, because disconnect removes connections and runs
        // the lost callback, which may do anything.
        std::vector<std::pair<int, juce::String>> silent;

        for (const auto& connection : getConnections())
        {
            if (connection->isConnected())
                continue;

            const auto age = connection->getAgeMs();

            // The shorter deadline is for incoming connections that have sent nothing. With limits
            // of 10000 and 2000 ms, a mute incoming one is closed once older than 2000 ms; one
            // that sent a message but no announce, or an outgoing one, has until 10000 ms.
            if (age > (juce::uint32) config.announceDeadlineMs)
                silent.emplace_back (connection->getConnectionId(), "no announce within " + juce::String (config.announceDeadlineMs) + " ms");
            else if (connection->isIncoming() && ! connection->hasReceivedMessage() && age > (juce::uint32) config.firstMessageDeadlineMs)
                silent.emplace_back (connection->getConnectionId(), "no message within " + juce::String (config.firstMessageDeadlineMs) + " ms");
        }

        for (const auto& [id, reason] : silent)
        {
            juce::Logger::writeToLog ("Closing connection " + juce::String (id) + ": " + reason);
            disconnect (id);
        }
    }

    void NetworkController::transmit (Packet& packet, TransportMode mode, int target)
    {
        switch (mode)
        {
            case TransportMode::UdpBroadcast:
                udpClient.send (packet, config.udpPort, config.perInterfaceBroadcast);
                break;

            case TransportMode::UdpUnicast:
                udpClient.send (packet, target, false);
                break;

            case TransportMode::TcpToConnection:
                // If the connection has gone in the meantime, the message is dropped and the
                // caller is not told.
                if (auto connection = findConnection (target))
                    connection->send (packet);

                break;

            case TransportMode::TcpToAllConnections:
            {
                Connection::SharedFrame frame;

                // Peers that have not announced themselves are left out here, unlike with
                // TcpToConnection, which must reach them to deliver our own announce.
                for (const auto& connection : getConnections())
                    if (connection->isConnected() && connection->getConnectionId() != target)
                        connection->send (packet, frame);

                break;
            }

            case TransportMode::UdpToAllNodes:
            {
                // Addresses and ports are copied first, so the sending happens outside the visit
                // to the node table. Nodes without a UDP receiver report a port of 0 or less and
                // are skipped.
                std::vector<std::pair<juce::String, int>> targets;

                nodeStateManager.forEachNode ([&] (INode& node)
                {
                    if (node.isConnected() && node.getUdpPort() > 0)
                        targets.emplace_back (node.getAddress(), node.getUdpPort());
                });

                for (auto& [address, port] : targets)
                {
                    // The one serialised packet is reused; only its destination changes from node
                    // to node.
                    packet.address = address;
                    udpClient.send (packet, port, false);
                }

                break;
            }
        }
    }

    void NetworkController::sendAnnounce (const juce::String& address, TransportMode mode, int target)
    {
        AnnounceMessage announce;
        // May be -1, which tells the peer that no datagrams can be received here.
        announce.udpPort = udpPort;
        announce.tcpPort = tcpPort;
        announce.nodeType = localInfo.type;
        announce.nodeId = localInfo.id;
        announce.name = localInfo.name;
        announce.features = localInfo.features;
        announce.viaBroadcast = mode == TransportMode::UdpBroadcast ? 1 : 0;
        announce.address = address;

        sendMessage (announce, mode, target);
    }

    //==============================================================================
    Connection* NetworkController::connectTo (const SocketAddress& address)
    {
        juce::Logger::writeToLog ("Connecting to " + address.ip.toString() + ":" + juce::String (address.port));
        return connectionServer.connectToServer (address, connectTimeoutMs);
    }

    Connection* NetworkController::connectToNode (const SocketAddress& address)
    {
        auto* connection = connectTo (address);

        // Discovery may have given an address the server has left (a stale record): look again.
        if (connection == nullptr && localInfo.type == NodeType::ControlClient)
            nodeStateManager.forEachNode ([this, &address] (INode& node)
            {
                // Nodes are matched by address because the caller hands over no id.
                if (node.getSocketAddress() == address)
                    serverDiscovery.startResolvingAgain (node.getId());
            });

        return connection;
    }

    void NetworkController::disconnect (int connectionId)
    {
        juce::Logger::writeToLog ("disconnecting connectionId: " + juce::String (connectionId) + "\n");

        // An id that is unknown or already closed ends here, so closing twice neither reports a
        // second loss nor lowers the count again.
        if (getConnection (connectionId) == nullptr)
            return;

        // Closed here, so the framework reports no loss of its own: this is the one report.
        removeConnection (connectionId);
        onConnectionLost (connectionId);
    }

    int NetworkController::onConnectionMade (Connection* connection)
    {
        const auto connectionId = connection->getConnectionId();
        connectionLines.write ("NetworkController::onConnectionMade " + juce::String (connectionId));

        ++connectionCount;
        // Our announce goes out at once, without waiting for the peer's. The connection is
        // addressed by its id, since it is not yet marked as connected.
        sendAnnounce (config.broadcastAddress, TransportMode::TcpToConnection, connectionId);

        // While start is still running the timer is left alone; start makes its own check at the
        // end.
        if (started)
            housekeeping->wake();

        if (connectionMadeCallback != nullptr)
            connectionMadeCallback (connectionId);

        return connectionId;
    }

    void NetworkController::onConnectionLost (int connectionId)
    {
        connectionLines.write ("NetworkController::onConnectionLost " + juce::String (connectionId));

        --connectionCount;

        // The callback comes before the node table hears of the loss, so it can still look up the
        // node that used this connection.
        if (connectionLostCallback != nullptr)
            connectionLostCallback (connectionId);

        nodeStateManager.onConnectionLost (connectionId);
        // After disconnect this finds nothing more to remove; for a loss the framework reports,
        // this is where the connection leaves the list.
        removeConnection (connectionId);
    }

    void NetworkController::connectionAccepted (int connectionId)
    {
        auto found = false;

        {
            // getConnection returns a plain pointer, so the lock is held for as long as it is
            // used, lest another thread remove the connection.
            const juce::ScopedLock sl (getConnectionLock());

            if (auto* connection = getConnection (connectionId))
            {
                // From here on isAcceptedConnection lets the peer's messages through, sends to all
                // connections include it, and housekeeping stops watching it.
                connection->setConnected (true);
                found = true;

                // Lifts the small limit that configureConnection set for the time before the
                // announce.
                if (auto* framed = dynamic_cast<FramedSocketConnection*> (connection))
                    framed->setBlockSizeLimit (framed->getMaximumBlockSize());
            }
        }

        if (! found)
        {
            juce::Logger::writeToLog ("NetworkController::connectionAccepted - connectionId " + juce::String (connectionId) + " not found!");
            return;
        }

        // Called after the lock is released, so the callback can send or disconnect without
        // holding up other users of the list.
        if (connectionAcceptedCallback != nullptr)
            connectionAcceptedCallback (connectionId);
    }

    bool NetworkController::isAcceptedConnection (int connectionId) const
    {
        // Lookup and flag are read under one lock, so the connection cannot vanish between them.
        // The dispatcher asks this for messages that need an announced peer.
        const juce::ScopedLock sl (getConnectionLock());
        const auto* connection = getConnection (connectionId);
        return connection != nullptr && connection->isConnected();
    }

    void NetworkController::resolvePendingConnection (const juce::String& hostName, bool accept)
    {
        connectionServer.resolvePendingConnection (hostName, accept);
    }
}
