#include "shared/network/messages/BoundedVarReader.h"

#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/messages/ReceivedText.h"

namespace maronel::network
{
    namespace
    {
        // Type markers of JUCE's var stream encoding.
        enum VarMarker : juce::uint8
        {
            markerInt       = 1,
            markerBoolTrue  = 2,
            markerBoolFalse = 3,
            markerDouble    = 4,
            markerString    = 5,
            markerInt64     = 6,
            markerArray     = 7,
            markerBinary    = 8,
            markerUndefined = 9
        };
    }

    juce::var BoundedVarReader::readVar()
    {
        // An empty encoding is a void var (a length-delimited var of 0 bytes).
        if (getBytesLeft() == 0)
            return {};

        return readVar (0);
    }

    juce::var BoundedVarReader::readVar (int depth)
    {
        if (depth > maxNestingDepth)
            failNotEnoughData();

        const int numBytes = readCompressedInt();

        if (numBytes <= 0)
            return {};

        const auto marker = readByte();

        switch (marker)
        {
            case markerInt:
                return juce::var ((int) juce::ByteOrder::littleEndianInt (take (4)));

            case markerInt64:
                return juce::var ((juce::int64) juce::ByteOrder::littleEndianInt64 (take (8)));

            case markerBoolTrue:
                return juce::var (true);

            case markerBoolFalse:
                return juce::var (false);

            case markerDouble:
            {
                const auto bits = juce::ByteOrder::littleEndianInt64 (take (8));
                double value;
                std::memcpy (&value, &bits, sizeof (value));
                return juce::var (value);
            }

            case markerString:
            {
                // The text's UTF-8 bytes and its terminating 0; decoding stops at the first 0 byte.
                const auto length = (std::size_t) numBytes - 1;
                return juce::var (decodeReceivedUtf8 (take (length), length));
            }

            case markerBinary:
            {
                const auto length = (std::size_t) numBytes - 1;
                return juce::var (juce::MemoryBlock (take (length), length));
            }

            case markerArray:
            {
                const int count = readCompressedInt();
                juce::Array<juce::var> elements;

                // Every element takes at least one byte, so a larger count cannot be genuine. Storage
                // grows with the elements actually read, never with the count the sender claims.
                if (count > 0 && (std::size_t) count > getBytesLeft())
                    failNotEnoughData();

                for (int i = 0; i < count; ++i)
                    elements.add (readVar (depth + 1));

                return juce::var (std::move (elements));
            }

            case markerUndefined:
            default:
                // JUCE skips what it does not know (and yields void for undefined too).
                take ((std::size_t) numBytes - 1);
                return {};
        }
    }
}
