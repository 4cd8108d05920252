/*
 * Turns accepted and opened sockets into TcpConnection objects that the manager owns, and tells
 * the approving base how full the node is. Incoming peers reach createConnectionObject with their
 * location; outgoing ones go through connectToServer, which connects the socket before it creates
 * anything. Both paths copy the callbacks kept by startListening, so that call has to come first
 * if they are to be reported. Counting and making room work on a snapshot of the manager's list,
 * without holding its lock.
 */
#include "shared/network/tcp/ConnectionServer.h"
#include "shared/network/tcp/TcpConnection.h"

namespace maronel::network
{
    ConnectionServer::ConnectionServer (ConnectionManager& ownerToUse, ApprovalCallback approvalCallback)
        : ApprovingConnectionServer (std::move (approvalCallback)),
          owner (ownerToUse)
    {
    }

    ConnectionServer::~ConnectionServer()
    {
        stop();
    }

    bool ConnectionServer::startListening (Connection::ConnectionMadeCallback made, Connection::ConnectionLostCallback lost,
                                           const juce::String& bindAddress)
    {
        // Both callbacks are stored before listening begins, because a peer accepted straight away
        // gets copies of them. Port 0 lets the system pick a free port.
        onConnectionMade = std::move (made);
        onConnectionLost = std::move (lost);
        return beginWaitingForSocket (0, bindAddress);
    }

    FramedSocketConnection* ConnectionServer::createConnectionObject (const PeerLocation& peer)
    {
        auto connection = std::make_unique<TcpConnection> (onConnectionMade, onConnectionLost);
        // Taken before the move below, which leaves the unique_ptr empty. The manager owns the
        // object; the caller gets a pointer without ownership.
        auto* framed = connection.get();
        // Direction and location are set before the connection is added, since countConnections
        // and makeRoomForLocalConnection may find it in the list from then on.
        connection->setIncoming (true);
        connection->setPeerLocation (peer);
        owner.addConnection (std::move (connection));
        return framed;
    }

    ApprovingConnectionServer::ConnectionCounts ConnectionServer::countConnections (const PeerLocation& peer) const
    {
        ConnectionCounts counts;
        const auto key = peer.getKey();

        for (const auto& connection : owner.getConnections())
        {
            if (! connection->isIncoming() || connection->isClosing())
                continue;

            const auto& location = connection->getPeerLocation();

            // The key is compared only within the same kind, so ofKey never exceeds ofKind. With
            // three open incoming peers of this kind, two of them sharing the key, the result is
            // ofKind 3 and ofKey 2.
            if (location.kind == peer.kind)
            {
                ++counts.ofKind;

                if (location.getKey() == key)
                    ++counts.ofKey;
            }
        }

        return counts;
    }

    bool ConnectionServer::makeRoomForLocalConnection()
    {
        // A peer whose first message has arrived is most likely announcing itself, its Announce on its
        // way to the message thread: the oldest of those that have sent nothing goes first.
        std::shared_ptr<Connection> oldestSilent, oldest;

        for (const auto& connection : owner.getConnections())
        {
            if (! connection->isIncoming() || connection->isConnected() || connection->isClosing()
                 || ! connection->getPeerLocation().isThisUsers())
                continue;

            const auto isOlder = [&connection] (const std::shared_ptr<Connection>& than)
            {
                return than == nullptr || connection->getAgeMs() > than->getAgeMs();
            };

            if (isOlder (oldest))
                oldest = connection;

            if (! connection->hasReceivedMessage() && isOlder (oldestSilent))
                oldestSilent = connection;
        }

        // Silence outweighs age: a silent connection 300 ms old is chosen before one 900 ms old
        // that has already sent a message. Without a silent one, the oldest unannounced connection
        // goes.
        auto chosen = oldestSilent != nullptr ? oldestSilent : oldest;

        // False means that nothing could be given up: each connection of this user is announced,
        // closing or outgoing.
        if (chosen == nullptr)
            return false;

        chosen->giveUp ("no announce after " + juce::String (chosen->getAgeMs()) + " ms, making room for a new connection");
        return true;
    }

    Connection* ConnectionServer::connectToServer (const SocketAddress& address, int timeOutMilliseconds)
    {
        // Connect the socket first, so that a failed attempt uses up no connection id, and number the
        // connection before it starts, so that its connectionMade already sees its id.
        auto socket = std::make_unique<juce::StreamingSocket>();

        if (! socket->connect (address.ip.toString(), (int) address.port, timeOutMilliseconds))
            return nullptr;

        auto connection = std::make_unique<TcpConnection> (onConnectionMade, onConnectionLost);
        auto* framed = connection.get();
        // The location is read from the socket while it is still held here; initialiseWithSocket
        // takes it away below.
        connection->setPeerLocation (PeerLocation::of (*socket));
        auto* added = owner.addConnection (std::move (connection));
        framed->initialiseWithSocket (std::move (socket));
        return added;
    }
}
