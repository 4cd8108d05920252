#pragma once

#include "shared/network/messages/NetworkStream.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace maronel::network
{
    class BaseMessage;

    /** One received or outgoing payload: a buffer whose first `size` bytes are valid, and its envelope. */
    class Packet
    {
    public:
        static constexpr juce::int32 udpTransport = 0;
        static constexpr juce::int32 tcpTransport = 1;

        /** A zero-filled buffer of bufferSize bytes with no valid bytes yet. */
        Packet (int bufferSize, juce::int32 transportKind);

        /** A packet holding a copy of only the valid bytes of another one, with its envelope (not its
            place in its connection's receive window: see place).
        */
        static Packet copyOfValidBytes (const Packet& other);

        /** A stream that reads the valid bytes, with this packet's envelope. */
        NetworkStream createReadingStream();

        /** Serialises the message from the start of the buffer and sets size to what was written.
            Throws MaronelNetworkException "stream too small for writing data" when it does not fit;
            size is then 0.
        */
        void writeMessage (const BaseMessage& message);

        /** The same into a buffer that grows with what is written, up to maximumSize bytes, so the
            packet holds about what it sends. Throws "stream too small for writing data" beyond that.
        */
        void writeMessage (const BaseMessage& message, std::size_t maximumSize);

        std::vector<juce::uint8> data;
        juce::int32 size = 0;
        juce::String address;
        juce::int32 connectionId = -1;
        juce::int32 transport = udpTransport;

        /** Keeps the packet's place in the receive window of the connection it came over, for as long
            as any holder of it lives: the connection reads on once the places are given back. Empty for
            datagrams and for packets made here.
        */
        std::shared_ptr<const void> place;

    private:
        void serialise (const BaseMessage& message, NetworkStream stream);
    };
}
