#pragma once

#include "shared/network/tcp/ApprovingConnectionServer.h"
#include "shared/network/tcp/Connection.h"
#include "shared/network/tcp/ConnectionManager.h"
#include "shared/network/tcp/SocketAddress.h"

namespace maronel::network
{
    /** A node's TCP listener and connector: every connection it creates, incoming or outgoing, is a
        TcpConnection that gets the two callbacks given to startListening and is added
        to (and numbered by) the owning ConnectionManager.

        Incoming connections count against the limits by where their peers connect from (each is told
        its PeerLocation as it is made); those on their way out (Connection::isClosing) no longer count.
        At the limit of this user's connections, the oldest of them whose peer has not announced itself
        is given up to make room.
    */
    class ConnectionServer : public ApprovingConnectionServer
    {
    public:
        /** The approval callback is empty for every node but the device server. */
        explicit ConnectionServer (ConnectionManager& owner, ApprovalCallback approvalCallback = {});
        ~ConnectionServer() override;

        /** Keeps the callbacks and listens on an ephemeral port on the bind address (empty: every
            interface); read the port with getBoundPort(). Returns false when listening could not be set up.
        */
        bool startListening (Connection::ConnectionMadeCallback onConnectionMade,
                             Connection::ConnectionLostCallback onConnectionLost,
                             const juce::String& bindAddress = {});

        /** Opens a connection to the address, blocking the caller for at most the time-out. The
            connection is added to the owner only once the socket is connected, told where the server it
            reached runs (whose program it is, on this machine); returns null on failure.
        */
        Connection* connectToServer (const SocketAddress& address, int timeOutMilliseconds);

    protected:
        FramedSocketConnection* createConnectionObject (const PeerLocation& peer) override;
        ConnectionCounts countConnections (const PeerLocation& peer) const override;
        bool makeRoomForLocalConnection() override;

    private:
        ConnectionManager& owner;
        Connection::ConnectionMadeCallback onConnectionMade;
        Connection::ConnectionLostCallback onConnectionLost;
    };
}
