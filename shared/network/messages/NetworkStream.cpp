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

    void NetworkStream::requireRoom (std::size_t numBytes) const
    {
        if (numBytes > getRoomLeft())
            throw MaronelNetworkException (MaronelNetworkException::notEnoughRoom);
    }
}
