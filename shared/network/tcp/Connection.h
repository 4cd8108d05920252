#pragma once

#include "shared/network/dispatch/IMessageDispatcher.h"
#include "shared/network/messages/Packet.h"
#include "shared/network/tcp/PeerLocation.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace maronel::network
{
    /** One TCP connection to a peer node, as the connection list and the node table see it.

        A connection is numbered when a ConnectionManager adds it, counts as connected once the peer's
        Announce has arrived over it, and hands every payload it receives to its dispatcher (payloads
        that arrive while it has none are dropped).
    */
    class Connection
    {
    public:
        /** Called on the message thread when the connection is made; returns the connection id. */
        using ConnectionMadeCallback = std::function<int (Connection*)>;

        /** Called on the message thread, once, with the connection id when the peer has gone. */
        using ConnectionLostCallback = std::function<void (int connectionId)>;

        Connection (ConnectionMadeCallback onConnectionMade, ConnectionLostCallback onConnectionLost);
        virtual ~Connection() = default;

        /** Sends one payload: the packet's first `size` bytes. Returns false when it could not be written. */
        virtual bool send (const Packet& packet) = 0;

        /** A payload framed for the wire, which any number of connections can queue without a copy. */
        using SharedFrame = std::shared_ptr<const juce::MemoryBlock>;

        /** Sends the packet, framing it into `frame` unless an earlier connection has already done
            so: one message to many connections is framed once.
        */
        virtual bool send (const Packet& packet, SharedFrame& frame)    { juce::ignoreUnused (frame); return send (packet); }

        /** Waits until what was sent has gone out, for at most the time-out; true when it has. */
        virtual bool waitUntilSent (int /*timeoutMilliseconds*/)        { return true; }

        /** Closes the connection. No loss is reported for it afterwards: the caller reports it. */
        virtual void disconnect() = 0;

        /** The peer's IP address text. */
        virtual juce::String getHostName() const = 0;

        /** Closes the connection now with a log line giving the reason; its loss is reported as for a
            peer that has gone. Any thread.
        */
        virtual void giveUp (const juce::String& /*reason*/)           {}

        /** True once the connection is on its way out (given up): it no longer counts as open. */
        virtual bool isClosing() const                                  { return false; }

        /** True once a whole message has arrived over it. */
        virtual bool hasReceivedMessage() const                         { return true; }

        /** Where the peer connects from, as the connection server found it before it made the
            connection: for one we opened, where the server we reached runs (on this machine, whose
            program it is). Another machine's at an empty address until set; set it before the
            connection is added to its manager.
        */
        const PeerLocation& getPeerLocation() const noexcept            { return peerLocation; }
        void setPeerLocation (const PeerLocation& location)             { peerLocation = location; }

        /** True for a connection a peer opened to us, false for one we opened. */
        bool isIncoming() const noexcept                                { return incoming; }
        void setIncoming (bool isIncomingConnection) noexcept           { incoming = isIncomingConnection; }

        /** -1 until a ConnectionManager has added the connection. */
        int getConnectionId() const noexcept                            { return connectionId; }
        void setConnectionId (int newId) noexcept                       { connectionId = newId; }

        /** True once the peer's Announce has arrived over this connection. Any thread may read it. */
        bool isConnected() const noexcept                               { return connected; }
        void setConnected (bool isConnected) noexcept                   { connected = isConnected; }

        /** Where received payloads go; none at first. Set it on the message thread. */
        IMessageDispatcher* getDispatcher() const noexcept              { return dispatcher; }
        void setDispatcher (IMessageDispatcher* newDispatcher) noexcept { dispatcher = newDispatcher; }

        /** Milliseconds since the connection object was made (the millisecond counter's time). */
        juce::uint32 getAgeMs() const noexcept      { return juce::Time::getMillisecondCounter() - createdAtMs; }

    protected:
        ConnectionMadeCallback onConnectionMade;
        ConnectionLostCallback onConnectionLost;

    private:
        const juce::uint32 createdAtMs = juce::Time::getMillisecondCounter();
        std::atomic<int> connectionId { -1 };
        std::atomic<bool> connected { false }, incoming { false };
        std::atomic<IMessageDispatcher*> dispatcher { nullptr };
        PeerLocation peerLocation;

        JUCE_DECLARE_NON_COPYABLE (Connection)
    };
}
