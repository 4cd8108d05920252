#include "shared/network/tcp/ConnectionServer.h"
#include "shared/network/tcp/TcpConnection.h"
#include "shared/network/tcp/PeerLocation.h"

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
        onConnectionMade = std::move (made);
        onConnectionLost = std::move (lost);
        return beginWaitingForSocket (0, bindAddress);
    }

    FramedSocketConnection* ConnectionServer::createConnectionObject()
    {
        auto connection = std::make_unique<TcpConnection> (onConnectionMade, onConnectionLost);
        auto* framed = connection.get();
        connection->setIncoming (true);
        owner.addConnection (std::move (connection));
        return framed;
    }

    ApprovingConnectionServer::ConnectionCounts ConnectionServer::countConnections (const juce::String& peerAddress) const
    {
        ConnectionCounts counts;
        const auto ownAddresses = getAddressesOfThisMachine();

        for (const auto& connection : owner.getConnections())
        {
            if (connection->isClosing())
                continue;

            const auto address = connection->getHostName();

            if (ownAddresses.contains (address))
                ++counts.local;
            else
                ++counts.remote;

            if (address == peerAddress)
                ++counts.fromAddress;
        }

        return counts;
    }

    bool ConnectionServer::makeRoomForLocalConnection()
    {
        const auto ownAddresses = getAddressesOfThisMachine();
        std::shared_ptr<Connection> oldest;

        for (const auto& connection : owner.getConnections())
            if (connection->isIncoming() && ! connection->isConnected() && ! connection->isClosing()
                 && ownAddresses.contains (connection->getHostName())
                 && (oldest == nullptr || connection->getAgeMs() > oldest->getAgeMs()))
                oldest = connection;

        if (oldest == nullptr)
            return false;

        oldest->giveUp ("no announce after " + juce::String (oldest->getAgeMs()) + " ms, making room for a new connection");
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
        auto* added = owner.addConnection (std::move (connection));
        framed->initialiseWithSocket (std::move (socket));
        return added;
    }
}
