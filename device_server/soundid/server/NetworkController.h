#pragma once

#include "device_server/soundid/messages/TavraSoundIdBaseMessage.h"
#include "device_server/soundid/server/SyncMessageDispatcher.h"
#include "shared/network/tcp/ConnectionServer.h"

#include <functional>
#include <map>
#include <vector>

namespace Maronel::TavraSoundId
{
    /** The device server's second listener, "SoundIdNetController", for SoundID Reference only: its own
        connections, its own message map and a dispatcher without a queue.

        SoundID Reference never announces itself, so its connections are not held to the main listener's
        limits for peers that have not announced; their messages are bounded by maximumMessageSize
        instead (a larger one closes the connection), and a peer counts as known once it has sent a
        message that a handler took. A peer on this machine is admitted at once; a peer on another machine only by the
        approval callback, and none without one. It listens on every interface unless given an address:
        SoundID Reference on this machine finds it by DNS-SD, which gives it the machine's network
        address rather than the loopback one.

        Message thread only, but for the connection list (see ConnectionManager).
    */
    class NetworkController : public maronel::network::ConnectionManager
    {
    public:
        using ApprovalCallback = maronel::network::ApprovingConnectionServer::ApprovalCallback;
        using ConnectionCallback = std::function<void (int connectionId)>;

        static constexpr int maximumMessageSize = 1024 * 1024;

        /** SoundID Reference sends a few messages a minute: a peer sending more in a second is closed. */
        static constexpr int maximumMessagesPerSecond = 200;
        explicit NetworkController (ApprovalCallback remotePeerApproval = {});
        ~NetworkController() override;

        /** Gives the connection the dispatcher and the message size limit. */
        void configureConnection (maronel::network::Connection& connection) override;

        /** Listens on an ephemeral port of the address (empty: every interface); true while listening. */
        bool startListening (const juce::String& bindAddress = {});

        /** Closes every connection and stops listening. */
        void stopListening();

        /** Decides a peer that the approval callback left pending (see ApprovingConnectionServer). */
        void resolvePendingConnection (const juce::String& address, bool accept)   { connectionServer.resolvePendingConnection (address, accept); }

        /** Who is told when a peer's last waiting socket goes undecided (see ApprovingConnectionServer). */
        void setWaitingPeerGoneCallback (maronel::network::ApprovingConnectionServer::WaitingPeerGoneCallback callback)   { connectionServer.setWaitingPeerGoneCallback (std::move (callback)); }

        /** Whether a socket of the peer (its key) waits for a decision. */
        bool isWaiting (const juce::String& peerKey) const  { return connectionServer.isWaiting (peerKey); }

        /** Names the peers accepted in earlier runs (see ApprovingConnectionServer). */
        void setAcceptedPeerCheck (maronel::network::ApprovingConnectionServer::AcceptedPeerCheck check)   { connectionServer.setAcceptedPeerCheck (std::move (check)); }

        bool isListening() const noexcept       { return listening; }
        int getPort() const noexcept;

        maronel::network::MessageClientMap& getMessageClientMap() noexcept  { return messageMap; }

        /** Sends the message to each of the connections that is still open, in the order given; the
            message is serialised once. False when it is larger than maximumMessageSize (nothing is sent).
        */
        bool sendToConnections (const TavraSoundIdBaseMessage& message, const std::vector<int>& connectionIds);

        /** Called on the message thread with the id of each connection made and each one lost. */
        ConnectionCallback onConnectionAccepted, onConnectionClosed;

    private:
        maronel::network::CONNECTION_REQUEST_OUTCOME approve (juce::StreamingSocket* socket);
        bool takesMessageFrom (int connectionId);

        struct MessageCount
        {
            juce::uint32 secondStartMs = 0;
            int count = 0;
        };

        std::map<int, MessageCount> messageCounts;   // message thread

        maronel::network::MessageClientMap messageMap;
        SyncMessageDispatcher dispatcher { messageMap };
        ApprovalCallback remotePeerApproval;
        maronel::network::ConnectionServer connectionServer;
        bool listening = false;

        JUCE_DECLARE_NON_COPYABLE (NetworkController)
    };
}
