/*
 * Turns received bytes into a JUCE string, replacing what cannot be read as UTF-8 instead of
 * failing. The text ends at the first zero byte; a checking pass then chooses between converting
 * the block whole and rebuilding it piece by piece.
 */
#include "shared/network/ReceivedText.h"

namespace maronel::network
{
    namespace
    {
        // Length of the UTF-8 sequence starting at bytes[0], or 0 when it is not a complete sequence.
        std::size_t sequenceLength (const juce::uint8* bytes, std::size_t available) noexcept
        {
            const auto lead = bytes[0];
            std::size_t length = 0;

            // Leads 0xc0 and 0xc1 would only spell ASCII in two bytes, and those above 0xf4 lie
            // beyond U+10FFFF.
            if (lead < 0x80)                        length = 1;
            else if (lead >= 0xc2 && lead <= 0xdf)  length = 2;
            else if (lead >= 0xe0 && lead <= 0xef)  length = 3;
            else if (lead >= 0xf0 && lead <= 0xf4)  length = 4;
            else                                    return 0;

            if (length > available)
                return 0;

            for (std::size_t i = 1; i < length; ++i)
                if ((bytes[i] & 0xc0) != 0x80)
                    return 0;

            return length;
        }
    }

    juce::String decodeReceivedUtf8 (const void* data, std::size_t numBytes)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);

        if (const auto* zero = std::memchr (bytes, 0, numBytes))
            numBytes = (std::size_t) (static_cast<const juce::uint8*> (zero) - bytes);

        bool valid = true;

        for (std::size_t i = 0; i < numBytes && valid;)
        {
            const auto length = sequenceLength (bytes + i, numBytes - i);
            // A length of 0 ends the loop, so i never stalls.
            valid = length > 0;
            i += length;
        }

        if (valid)
            return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) numBytes);

        juce::String text;
        // The worst case is three bytes out per byte in, since U+FFFD takes three in UTF-8.
        text.preallocateBytes (numBytes * 3);

        for (std::size_t i = 0; i < numBytes;)
        {
            if (const auto length = sequenceLength (bytes + i, numBytes - i); length > 0)
            {
                text += juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + i), (int) length);
                i += length;
            }
            else
            {
                text += juce::String::charToString ((juce::juce_wchar) 0xfffd);
                // Skipping one byte keeps what follows: e2 82 41 gives two U+FFFD, then "A".
                ++i;
            }
        }

        return text;
    }
}
