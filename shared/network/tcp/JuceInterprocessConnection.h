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

        The stream magic is the maker's USB vendor id (tavra::build::makerVendorId). Received blocks
        are copied into the receive buffer, which starts at 400000 bytes and grows to the largest block
        seen, and are then handed to the dispatcher.
    */
    class JuceInterprocessConnection : public FramedSocketConnection,
                                       public Connection
    {
    public:
        JuceInterprocessConnection (ConnectionMadeCallback onConnectionMade,
                                    ConnectionLostCallback onConnectionLost,
                                    bool callbacksOnMessageThread = true);

        ~JuceInterprocessConnection() override;

        bool send (const Packet& packet) override;

        /** Closes the socket, waiting up to 4000 ms for the reader thread. */
        void disconnect() override;

        juce::String getHostName() const override;

        /** The current size of the receive buffer. */
        int getReceiveBufferSize() const noexcept       { return (int) receivePacket.data.size(); }

    private:
        void connectionMade() override;
        void connectionLost() override;
        void messageReceived (const juce::MemoryBlock& block) override;

        /** Bytes of each block that come before the payload. */
        static constexpr int innerHeaderSize = 8;
    };
}
