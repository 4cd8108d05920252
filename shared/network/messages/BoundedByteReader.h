#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace maronel::network
{
    /** A cursor over bytes from the network that never reads past their end: a read the remaining
        bytes cannot satisfy throws MaronelNetworkException "stream has not enough data to read".
        The bounded decoders of JUCE's stream encodings read through it.
    */
    class BoundedByteReader
    {
    public:
        BoundedByteReader (const void* data, std::size_t numBytes) noexcept;

        juce::uint8 readByte();

        /** JUCE's compressed int: a size byte (number of bytes, bit 7 for negative), then the bytes,
            least significant first. A size above 4 reads as 0, as in JUCE.
        */
        int readCompressedInt();

        std::size_t getBytesLeft() const noexcept   { return (std::size_t) (end - pos); }
        bool isExhausted() const noexcept           { return pos == end; }

    protected:
        /** The next numBytes bytes, which are then consumed. */
        const juce::uint8* take (std::size_t numBytes);

        const juce::uint8* getPosition() const noexcept    { return pos; }

        [[noreturn]] static void failNotEnoughData();

    private:
        const juce::uint8* pos;
        const juce::uint8* end;
    };
}
