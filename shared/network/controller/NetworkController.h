#pragma once

#include "shared/network/dispatch/AdmittingDispatcher.h"
#include "shared/network/discovery/Advertiser.h"
#include "shared/network/tcp/ConnectionManager.h"
#include "shared/network/logging/ConnectionLineLog.h"
#include "shared/network/tcp/ConnectionServer.h"
#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/dispatch/MessageClientMap.h"
#include "shared/network/controller/NetworkControllerConfig.h"
#include "shared/network/nodes/NodeInfo.h"
#include "shared/network/nodes/NodeStateManager.h"
#include "shared/network/discovery/ServerDiscovery.h"
#include "shared/network/controller/TransportMode.h"
#include "shared/network/udp/UDPClient.h"
#include "shared/network/udp/UDPServer.h"

#include <atomic>
#include <functional>

namespace maronel::network
{
    /** The one object through which a program takes part in the local network: it owns the UDP
        receiver and sender, the TCP listener and the connections, the DNS-SD advertiser (a Server
        node) or server discovery (a ControlClient node), the node table and the controller's own
        handler map.

        Typical use (all on the message thread):

            NetworkController controller (NetworkControllerConfig(), { 0, NodeType::ControlClient, "Tavra Desktop App" });
            controller.getNodeStateManager().addListener (&myNodeListener);   // hears servers come and go
            controller.start();
            ...
            // in myNodeListener.nodeAdded (node): node->getMessageClientMap().addHandler<...> (...); node->connect();
            // in myNodeListener.nodeConnected (node): the node's connection is usable:
            controller.sendMessage (command, TransportMode::TcpToConnection, node->getConnectionId());
            ...
            controller.stop();

        Where messages go:
        - On a Server, everything that arrives over its (approved) incoming connections, and on every
          node every UDP datagram, goes to getMessageClientMap(). UDP carries only Announce, GoodBye
          and meter data; other messages are acted on only from a connection whose peer has announced
          itself (see AdmittingDispatcher).
        - On a client, what arrives over the connection to a server goes to that server node's own
          handler map (INode::getMessageClientMap()), so register a server's handlers there.

        Sending: sendMessage() stamps every message's header (headerFlag 1 and the next sequence
        number) exactly once; senders only fill the message's own fields.

        Threads: start, stop, the connection callbacks and every handler run on the message thread.
        sendMessage may be called from any thread.
    */
    class NetworkController : public ConnectionManager
    {
    public:
        using ApprovalCallback = ApprovingConnectionServer::ApprovalCallback;
        using ConnectionCallback = std::function<void (int connectionId)>;

        /** Time-out of an outgoing TCP connection. */
        static constexpr int connectTimeoutMs = 30000;

        /** How long stop() waits, at most, for its goodbye to go out over the connections. */
        static constexpr int goodByeWaitMs = 500;

        /** The largest payload a TCP message may have: a frame's limit less the inner header. */
        static constexpr int maximumTcpMessageSize = FramedSocketConnection::defaultMaximumBlockSize - 8;

        /** A localInfo.id of 0 is derived from the machine's hardware address and the program's name
            (see NodeIdentity), and logged. The approval callback is for the device server only: with
            one, each incoming TCP socket waits for its decision (see ApprovingConnectionServer).
        */
        NetworkController (const NetworkControllerConfig& config, const NodeInfo& localInfo,
                           ApprovalCallback approvalCallback = {});

        /** Stops, then ends discovery, advertiser, listener and the UDP objects. */
        ~NetworkController() override;

        /** Points every connection of a Server at the controller's dispatcher (a client's connections
            get their node's dispatcher when the node connects), and holds every connection to small
            blocks until its peer has announced itself.
        */
        void configureConnection (Connection& connection) override;

        /** Binds the UDP receiver and sender and the TCP listener (all on ephemeral ports), then
            advertises (Server) or discovers servers (ControlClient). A Server calls onNoFirewallRule
            once, on this thread, when the firewall check fails. A part that cannot be set up stays
            idle (UDP port -1, TCP port 0, no DNS-SD); DNS-SD that cannot be reached is retried.
            Returns true while started; a controller that was stopped is not started again (false).
        */
        virtual bool start (std::function<void()> onNoFirewallRule = {});

        /** Sends the goodbye (a Server by UDP broadcast, others to every connection), calls the
            stopped callback, closes every connection without reporting it lost, stops the UDP
            receiver and the advertising, and removes every node (listeners hear nodeRemoved).
        */
        virtual void stop();

        /** Stamps the header, serialises the message and sends it by the mode:

            | mode                | target                                  |
            | UdpBroadcast        | ignored; UDP to the configured udpPort  |
            | UdpUnicast          | the UDP port; to the message's address  |
            | TcpToConnection     | the connection id (announced or not)    |
            | TcpToAllConnections | the connection id to leave out, or -1   |
            | UdpToAllNodes       | ignored; every connected node's UDP port|

            Does nothing (and uses no sequence number) when not started. The message is serialised
            once, into a buffer that grows with it. A message that does not fit
            (udpBufferSize, or the frame limit) throws MaronelNetworkException "stream too small for
            writing data"; its sequence number is used up. TCP sends only queue the bytes (see
            FramedSocketConnection) and never hold the connection list's lock while they do.
            Callable from any thread.
        */
        void sendMessage (MaronelBaseMessage& message, TransportMode mode, int target = -1);

        /** Sends the local node's Announce (envelope address = where it goes for UdpUnicast). */
        void sendAnnounce (const juce::String& address, TransportMode mode, int target = -1);

        NodeStateManager& getNodeStateManager() noexcept            { return nodeStateManager; }
        MessageClientMap& getMessageClientMap() noexcept            { return messageClientMap; }

        /** The local node, with its derived id. */
        NodeInfo getNodeInfo() const                                { return localInfo; }
        const NetworkControllerConfig& getConfig() const noexcept   { return config; }

        /** Opens a TCP connection (blocking for up to 30 s); the connect function of every node. */
        Connection* connectTo (const SocketAddress& address);

        /** Closes the connection and reports it lost at once; the disconnect function of every node. */
        void disconnect (int connectionId);

        /** Marks the connection as announced and accepted and lets it carry blocks of any size; called
            by the node table when the peer's first Announce arrives over it.
        */
        void connectionAccepted (int connectionId);

        /** True when the connection exists and its peer has announced itself. */
        bool isAcceptedConnection (int connectionId) const;

        /** The device server decides a connection its approval callback left pending. */
        void resolvePendingConnection (const juce::String& hostName, bool accept);

        /** The device server names the peers accepted in earlier runs (see ApprovingConnectionServer). */
        void setAcceptedPeerCheck (ApprovingConnectionServer::AcceptedPeerCheck check)   { connectionServer.setAcceptedPeerCheck (std::move (check)); }

        /** The incoming sockets that wait for a decision or a connection object. */
        int getNumPendingSockets() const    { return connectionServer.getNumPendingSockets(); }

        /** Who is told when a peer's last waiting socket goes undecided (see ApprovingConnectionServer). */
        void setWaitingPeerGoneCallback (ApprovingConnectionServer::WaitingPeerGoneCallback callback)   { connectionServer.setWaitingPeerGoneCallback (std::move (callback)); }

        /** Whether a socket of the peer (its key) waits for a decision. */
        bool isWaiting (const juce::String& peerKey) const  { return connectionServer.isWaiting (peerKey); }

        void setConnectionMadeCallback (ConnectionCallback callback)        { connectionMadeCallback = std::move (callback); }
        void setConnectionLostCallback (ConnectionCallback callback)        { connectionLostCallback = std::move (callback); }
        void setConnectionAcceptedCallback (ConnectionCallback callback)    { connectionAcceptedCallback = std::move (callback); }
        void setStoppedCallback (std::function<void()> callback)            { stoppedCallback = std::move (callback); }

        bool isStarted() const noexcept                     { return started; }

        /** Connections made minus connections lost; the meter server sends only while it is above 0. */
        int getConnectionCount() const noexcept             { return connectionCount; }

        /** Whether the timer that closes silent connections and expires nodes runs: only while a
            connection has yet to announce itself or a node may expire.
        */
        bool isHousekeepingRunning() const;
        int getOpenConnectionCount() const noexcept         { return connectionCount; }

        /** Looks at every datagram before it is dispatched (see DatagramFilter); null removes it. */
        void setDatagramFilter (std::shared_ptr<DatagramFilter> filter)   { udpServer.setFilter (std::move (filter)); }

        /** The bound UDP receiver port (-1: not bound) and TCP listener port (0: not listening). */
        int getUdpPort() const noexcept                     { return udpPort; }
        int getTcpPort() const noexcept                     { return tcpPort; }

        /** The sequence number the next sent message gets. */
        int getNextSequenceNumber() const noexcept          { return sequenceCounter; }

        NetworkDiscovery::Advertiser& getAdvertiser() noexcept              { return advertiser; }
        NetworkDiscovery::ServerDiscovery& getServerDiscovery() noexcept    { return serverDiscovery; }

    protected:
        /** Connection callbacks, on the message thread. */
        int onConnectionMade (Connection* connection);
        void onConnectionLost (int connectionId);

    private:
        class Housekeeping;
        class Rediscovery;

        void bindDiscoveryToNodeTable();

        /** connectTo, for a node of the table: a failed attempt has discovery look for the server again. */
        Connection* connectToNode (const SocketAddress& address);
        void closeSilentConnections();

        /** Whether a connection has yet to announce itself or a node may expire: what Housekeeping watches. */
        bool hasHousekeepingToDo() const;
        void transmit (Packet& packet, TransportMode mode, int target);

        const NetworkControllerConfig config;
        NodeInfo localInfo;

        MessageClientMap messageClientMap;
        AdmittingDispatcher messageDispatcher;

        UDPServer udpServer;
        UDPClient udpClient;
        shared::ConnectionLineLog connectionLines; // connections made and lost, counted
        ConnectionServer connectionServer;
        NetworkDiscovery::Advertiser advertiser;
        NetworkDiscovery::ServerDiscovery serverDiscovery;
        NodeStateManager nodeStateManager;

        std::atomic<bool> started { false };
        bool wasStopped = false;
        std::atomic<int> udpPort { 0 }, tcpPort { 0 };
        std::atomic<int> sequenceCounter { 0 };
        std::atomic<int> connectionCount { 0 };

        std::unique_ptr<Housekeeping> housekeeping;
        std::unique_ptr<Rediscovery> rediscovery;

        ConnectionCallback connectionMadeCallback, connectionLostCallback, connectionAcceptedCallback;
        std::function<void()> stoppedCallback;

        JUCE_DECLARE_NON_COPYABLE (NetworkController)
    };
}
