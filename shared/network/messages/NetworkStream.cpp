/*
 * Sets up cursors over a byte buffer for reading, for writing in a fixed buffer or for writing in
 * a vector that grows. requireData checks a request against the unread bytes and requireRoom
 * against the free ones. Only requireRoom can resize the vector, so a pointer taken from the
 * stream before that call may be stale after it.
 */
#include "shared/network/messages/NetworkStream.h"

#include "shared/network/messages/MaronelNetworkException.h"

namespace maronel::network
{
    NetworkStream NetworkStream::forWriting (void* buffer, std::size_t capacity) noexcept
    {
        NetworkStream stream;
        stream.begin = static_cast<juce::uint8*> (buffer);
        stream.readPos = stream.begin;
        stream.writePos = stream.begin;
        stream.capacityEnd = stream.begin + capacity;
        return stream;
    }

    NetworkStream NetworkStream::forReading (const void* data, std::size_t size) noexcept
    {
        NetworkStream stream;
        stream.begin = const_cast<juce::uint8*> (static_cast<const juce::uint8*> (data));
        stream.readPos = stream.begin;
        stream.writePos = stream.begin + size;
        stream.capacityEnd = stream.writePos;
        return stream;
    }

    void NetworkStream::requireData (std::size_t numBytes) const
    {
        if (numBytes > getBytesLeftToRead())
            throw MaronelNetworkException (MaronelNetworkException::notEnoughData);
    }

    NetworkStream NetworkStream::forGrowingWrite (std::vector<juce::uint8>& buffer, std::size_t maximumSize)
    {
        // Keeps the bytes written within growLimit, so that the unsigned growLimit - written in
        // requireRoom cannot wrap.
        if (buffer.size() > maximumSize)
            buffer.resize (maximumSize);

        auto stream = forWriting (buffer.data(), buffer.size());
        stream.growable = &buffer;
        stream.growLimit = maximumSize;
        return stream;
    }

    void NetworkStream::requireRoom (std::size_t numBytes)
    {
        if (numBytes <= getRoomLeft())
            return;

        const auto written = getBytesWritten();

        if (growable == nullptr || numBytes > growLimit - written)
            throw MaronelNetworkException (MaronelNetworkException::notEnoughRoom);

        // Doubling keeps the copies of a large message to about its own size in all.
        const auto readOffset = (std::size_t) (readPos - begin);
        // With 200 bytes written in a full vector of 200, a request for 8 under a limit of 1000
        // gives max (208, 400, 256) = 400.
        const auto newSize = juce::jmin (growLimit, juce::jmax (written + numBytes, growable->size() * 2, (std::size_t) 256));
        growable->resize (newSize);

        // The resize may have moved the bytes, so the pointers are rebuilt from offsets.
        begin = growable->data();
        readPos = begin + readOffset;
        writePos = begin + written;
        capacityEnd = begin + newSize;
    }
}
