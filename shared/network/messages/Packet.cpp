/*
 * Moves messages in and out of a packet's buffer through a NetworkStream that carries the packet's
 * envelope. Both writeMessage overloads clear size, choose a fixed or a growing stream and leave
 * the rest to serialise, which sets size last.
 */
#include "shared/network/messages/Packet.h"

#include "shared/network/messages/BaseMessage.h"

namespace maronel::network
{
    Packet::Packet (int bufferSize, juce::int32 transportKind)
        : data ((std::size_t) juce::jmax (0, bufferSize), 0),
          transport (transportKind)
    {
    }

    Packet Packet::copyOfValidBytes (const Packet& other)
    {
        // size is a public signed member, so it is clamped to the buffer: with 100 bytes of data,
        // -1 counts as 0 and 500 as 100.
        const auto validBytes = juce::jlimit (0, (int) other.data.size(), (int) other.size);

        Packet copy (validBytes, other.transport);
        std::copy_n (other.data.begin(), validBytes, copy.data.begin());
        copy.size = validBytes;
        copy.address = other.address;
        copy.connectionId = other.connectionId;
        return copy;
    }

    NetworkStream Packet::createReadingStream()
    {
        const auto validBytes = (std::size_t) juce::jlimit (0, (int) data.size(), (int) size);

        auto stream = NetworkStream::forReading (data.data(), validBytes);
        // forReading ends the capacity at the valid bytes; this puts it back to the end of the
        // whole buffer.
        stream.capacityEnd = stream.begin + data.size();
        stream.address = address;
        stream.connectionId = connectionId;
        stream.transport = transport;
        return stream;
    }

    void Packet::writeMessage (const BaseMessage& message)
    {
        size = 0;
        serialise (message, NetworkStream::forWriting (data.data(), data.size()));
    }

    void Packet::writeMessage (const BaseMessage& message, std::size_t maximumSize)
    {
        size = 0;
        serialise (message, NetworkStream::forGrowingWrite (data, maximumSize));
    }

    void Packet::serialise (const BaseMessage& message, NetworkStream stream)
    {
        stream.address = address;
        stream.connectionId = connectionId;
        stream.transport = transport;
        message.serialise (stream);
        // Reached only when the message did not throw, so a failed write leaves the 0 set by
        // writeMessage.
        size = (juce::int32) stream.getBytesWritten();
    }
}
