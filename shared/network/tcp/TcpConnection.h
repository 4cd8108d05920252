#pragma once

#include "shared/network/tcp/Connection.h"
#include "shared/network/tcp/FramedSocketConnection.h"

#include "TavraBuildSettings.h"

namespace maronel::network
{
    /** A Connection over a framed TCP stream.

        A payload of N bytes travels as one frame of N + 16 bytes:

            stream magic, little-endian   (4)  \  the framed stream's own header
            N + 8, little-endian          (4)  /
            N, big-endian                 (4)  \  written by send(); the receiver skips them
            stream magic, big-endian      (4)  /  without comparing them
            the payload                   (N)

        The stream magic is the maker's USB vendor id (tavra::build::makerVendorId). Each received
        payload is handed to the dispatcher in a packet of its own size, which keeps the block's place in
        the connection's receive window until it has been handled.
    */
    class TcpConnection : public FramedSocketConnection,
                                       public Connection
    {
    public:
        TcpConnection (ConnectionMadeCallback onConnectionMade,
                                    ConnectionLostCallback onConnectionLost,
                                    bool callbacksOnMessageThread = true);

        ~TcpConnection() override;

        bool send (const Packet& packet) override;
        bool send (const Packet& packet, SharedFrame& frame) override;
        bool waitUntilSent (int timeoutMilliseconds) override  { return FramedSocketConnection::waitUntilSent (timeoutMilliseconds); }

        /** Closes the socket, waiting up to 4000 ms for the reader thread. */
        void disconnect() override;

        juce::String getHostName() const override;

        void giveUp (const juce::String& reason) override      { FramedSocketConnection::giveUp (reason); }
        bool isClosing() const override                         { return hasGivenUp(); }
        bool hasReceivedMessage() const override                { return hasReceivedBlock(); }

    private:
        void connectionMade() override;
        void connectionLost() override;
        void messageReceived (const juce::MemoryBlock& block, const ReceiveWindow::Place& place) override;

        /** A block of change records weighs its number of records: a client that sends few blocks of
            many records waits as much as one that sends many blocks.
        */
        size_t weighBlock (const juce::MemoryBlock& block) const override;

        /** Bytes of each block that come before the payload. */
        static constexpr int innerHeaderSize = 8;

        juce::String peerAddress;
    };
}
