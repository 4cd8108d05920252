/*
 * Accepts SoundID connections, admits or refuses each peer, and sends replies to them. A received
 * payload passes a rate check for its connection before the dispatcher hands it to the message
 * map, and a handled one marks its connection as known. startListening installs the callbacks that
 * pass on new ids and clean up after a lost connection; stopListening closes everything again and
 * also runs from the destructor.
 */
#include "device_server/soundid/server/NetworkController.h"

#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/tcp/PeerLocation.h"

namespace Maronel::TavraSoundId
{
    namespace
    {
        constexpr int innerFrameHeaderSize = 8;   // payload size and magic, before each payload
    }

    NetworkController::NetworkController (ApprovalCallback approval)
        : remotePeerApproval (std::move (approval)),
          connectionServer (*this, [this] (juce::StreamingSocket* socket) { return approve (socket); })
    {
        // SoundID Reference never announces itself: a peer that has sent a message we could handle has
        // said who it is, and is no longer an idle stranger that a new local connection may push out.
        dispatcher.onReceived = [this] (int connectionId) { return takesMessageFrom (connectionId); };
        dispatcher.onHandled = [this] (int connectionId)
        {
            if (auto connection = findConnection (connectionId))
                connection->setConnected (true);
        };
    }

    NetworkController::~NetworkController()
    {
        // The callbacks given to the server use this object, so listening has to end while its
        // members still exist.
        stopListening();
    }

    // A null socket or a peer that is not of this user goes to the callback; without a callback
    // both are refused.
    maronel::network::CONNECTION_REQUEST_OUTCOME NetworkController::approve (juce::StreamingSocket* socket)
    {
        if (socket != nullptr && maronel::network::isPeerOfThisUser (*socket))
            return maronel::network::CONNECTION_ACCEPTED;

        return remotePeerApproval != nullptr ? remotePeerApproval (socket) : maronel::network::CONNECTION_REJECTED;
    }

    // Counts in windows of one second, each opened by a message: number 200 still passes, number
    // 201 is dropped and closes the connection.
    bool NetworkController::takesMessageFrom (int connectionId)
    {
        const auto now = juce::Time::getMillisecondCounter();
        auto& counted = messageCounts[connectionId];

        // The unsigned difference stays right when the millisecond counter wraps: 500 - 4294967196
        // gives 600.
        if (now - counted.secondStartMs >= 1000)
            counted = { now, 0 };

        if (++counted.count <= maximumMessagesPerSecond)
            return true;

        // More messages may arrive while the connection closes; they are dropped too, without
        // giving it up again.
        if (auto connection = findConnection (connectionId); connection != nullptr && ! connection->isClosing())
            connection->giveUp ("more than " + juce::String (maximumMessagesPerSecond) + " SoundID messages in a second");

        return false;
    }

    void NetworkController::configureConnection (maronel::network::Connection& connection)
    {
        // A larger message ends the connection whenever it comes: no announce will ever raise the limit.
        if (auto* framed = dynamic_cast<maronel::network::FramedSocketConnection*> (&connection))
            framed->setMaximumBlockSize (maximumMessageSize + innerFrameHeaderSize);

        connection.setDispatcher (&dispatcher);
    }

    bool NetworkController::startListening (const juce::String& bindAddress)
    {
        if (listening)
            return true;

        listening = connectionServer.startListening (
            [this] (maronel::network::Connection* connection)
            {
                const auto id = connection->getConnectionId();

                if (onConnectionAccepted != nullptr)
                    onConnectionAccepted (id);

                return id;
            },
            [this] (int id)
            {
                // The count goes with its connection, or the map would grow with each new id.
                messageCounts.erase (id);

                // Told before removeConnection takes the id out of the list.
                if (onConnectionClosed != nullptr)
                    onConnectionClosed (id);

                removeConnection (id);
            },
            bindAddress);

        return listening;
    }

    void NetworkController::stopListening()
    {
        if (! listening)
            return;

        closeAllConnections();
        connectionServer.stop();
        listening = false;
    }

    int NetworkController::getPort() const noexcept
    {
        return listening ? connectionServer.getBoundPort() : 0;
    }

    bool NetworkController::sendToConnections (const TavraSoundIdBaseMessage& message, const std::vector<int>& connectionIds)
    {
        maronel::network::Packet packet (0, maronel::network::Packet::tcpTransport);

        try
        {
            packet.writeMessage (message, (std::size_t) maximumMessageSize);
        }
        catch (const maronel::network::MaronelNetworkException& e)
        {
            juce::Logger::writeToLog ("SoundID reply " + juce::String (message.type) + " not sent: " + e.what());
            return false;
        }

        maronel::network::Connection::SharedFrame frame;

        // Ids whose connection is gone are skipped, so true means that the message fitted, not
        // that anyone received it.
        for (const auto id : connectionIds)
            if (auto connection = findConnection (id))
                connection->send (packet, frame);

        return true;
    }
}
