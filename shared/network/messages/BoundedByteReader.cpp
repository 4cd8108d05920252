/*
 * Walks a cursor through a fixed range of bytes; reads go through take, which checks the remaining
 * length before it moves, so a failed read consumes nothing itself.
 */
#include "shared/network/messages/BoundedByteReader.h"

#include "shared/network/messages/MaronelNetworkException.h"

namespace maronel::network
{
    BoundedByteReader::BoundedByteReader (const void* data, std::size_t numBytes) noexcept
        : pos (static_cast<const juce::uint8*> (data)),
          end (static_cast<const juce::uint8*> (data) + numBytes)
    {
    }

    void BoundedByteReader::failNotEnoughData()
    {
        throw MaronelNetworkException (MaronelNetworkException::notEnoughData);
    }

    const juce::uint8* BoundedByteReader::take (std::size_t numBytes)
    {
        // Compared with the bytes left, not by adding to pos, so a huge numBytes cannot overflow
        // the pointer.
        if (numBytes > getBytesLeft())
            failNotEnoughData();

        auto* start = pos;
        pos += numBytes;
        return start;
    }

    juce::uint8 BoundedByteReader::readByte()
    {
        return *take (1);
    }

    int BoundedByteReader::readCompressedInt()
    {
        const auto sizeByte = readByte();
        const auto numBytes = (std::size_t) (sizeByte & 0x7f);

        if (numBytes > 4)
            return 0; // JUCE's reader gives 0 here and consumes nothing more

        const auto* bytes = take (numBytes);
        juce::uint32 value = 0;

        // Starts at the last, most significant byte: 02 2c 01 gives 0x012c = 300, and 82 2c 01
        // gives -300.
        for (std::size_t i = numBytes; i > 0; --i)
            value = (value << 8) | bytes[i - 1];

        // Negated as unsigned: the most negative value must not overflow.
        return (int) ((sizeByte & 0x80) != 0 ? 0u - value : value);
    }
}
