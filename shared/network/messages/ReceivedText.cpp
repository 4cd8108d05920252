/*
 * Makes text from outside fit to keep, show and log. decodeReceivedUtf8 turns raw bytes into a
 * String, using sequenceLength to find what is well formed. cleanPeerText and escapeForLog then
 * work on Strings and share isControlInName, so the characters that one turns into spaces are
 * those that the other escapes. The functions keep no state between calls.
 */
#include "shared/network/messages/ReceivedText.h"

namespace maronel::network
{
    namespace
    {
        // Length of the well-formed UTF-8 sequence starting at bytes[0], or 0 when there is none.
        // Overlong forms are refused too: JUCE would read a zero character out of E0 80 80.
        std::size_t sequenceLength (const juce::uint8* bytes, std::size_t available) noexcept
        {
            const auto lead = bytes[0];
            std::size_t length = 0;
            juce::uint8 secondMin = 0x80, secondMax = 0xbf;

            if (lead < 0x80)                        return 1;
            else if (lead >= 0xc2 && lead <= 0xdf)  length = 2;
            else if (lead == 0xe0)                  { length = 3; secondMin = 0xa0; }
            else if (lead == 0xed)                  { length = 3; secondMax = 0x9f; } // no surrogates
            else if (lead >= 0xe1 && lead <= 0xef)  length = 3;
            else if (lead == 0xf0)                  { length = 4; secondMin = 0x90; }
            else if (lead >= 0xf1 && lead <= 0xf3)  length = 4;
            else if (lead == 0xf4)                  { length = 4; secondMax = 0x8f; } // up to U+10FFFF
            else                                    return 0;

            // The length is tested first, so bytes[1] is read only when it is there. The narrowed
            // second byte range refuses E0 80 80, as 0x80 is below 0xa0.
            if (length > available || bytes[1] < secondMin || bytes[1] > secondMax)
                return 0;

            for (std::size_t i = 2; i < length; ++i)
                if ((bytes[i] & 0xc0) != 0x80)
                    return 0;

            return length;
        }

        bool isControlInName (juce::juce_wchar c) noexcept
        {
            return c < 0x20 || (c >= 0x7f && c <= 0x9f)
                || c == 0x2028 || c == 0x2029
                || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
        }
    }

    juce::String decodeReceivedUtf8 (const void* data, std::size_t numBytes)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);

        // Cutting at the first 0 byte comes before validation, so bytes behind the terminator
        // cannot make the text count as malformed.
        if (const auto* zero = std::memchr (bytes, 0, numBytes))
            numBytes = (std::size_t) (static_cast<const juce::uint8*> (zero) - bytes);

        bool valid = true;

        for (std::size_t i = 0; i < numBytes && valid;)
        {
            const auto length = sequenceLength (bytes + i, numBytes - i);
            // A length of 0 clears valid, which ends the loop; otherwise i would never advance.
            valid = length > 0;
            i += length;
        }

        if (valid)
            return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) numBytes);

        juce::String text;
        // Enough for the worst case: each bad byte becomes U+FFFD, which takes three bytes in
        // UTF-8.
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
                // Only one byte is skipped, so a good character right after a broken sequence is
                // kept: E2 82 41 gives two U+FFFD and then "A".
                ++i;
            }
        }

        return text;
    }

    juce::String cleanPeerName (const juce::String& text)
    {
        return cleanPeerText (text, maxPeerNameLength);
    }

    juce::String cleanPeerText (const juce::String& text, int maxLength)
    {
        juce::String cleaned;
        int length = 0;
        bool spaceBefore = false;

        // Stops once the text is full, so a huge text costs no more than a short one.
        for (auto p = text.getCharPointer(); ! p.isEmpty() && length < maxLength;)
        {
            auto c = p.getAndAdvance();

            if (isControlInName (c))
                c = ' ';

            if (c == ' ')
            {
                // A space is only remembered here and written before the next visible character.
                // Runs therefore shrink to one space, and leading and trailing ones are never
                // written.
                spaceBefore = length > 0;
                continue;
            }

            if (spaceBefore)
            {
                // The space and the character after it must both fit, or the text would end in a
                // space: with maxLength 4, "abc d" becomes "abc".
                if (length + 2 > maxLength)
                    break;

                cleaned += ' ';
                ++length;
                spaceBefore = false;
            }

            cleaned += c;
            ++length;
        }

        return cleaned;
    }

    juce::String escapeForLog (const juce::String& text)
    {
        // Most lines hold nothing to escape: they are handed on as they are.
        auto start = text.getCharPointer();
        auto first = start;

        // Stops at the first character to escape, or at the end of the text; first then splits the
        // text into a part copied whole and a part handled one character at a time.
        while (! first.isEmpty() && ! isControlInName (*first))
            ++first;

        if (first.isEmpty())
            return text;

        juce::String escaped;
        escaped.preallocateBytes (text.getNumBytesAsUTF8() + 16);

        escaped.appendCharPointer (start, first);

        for (auto p = first; ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (! isControlInName (c))
                escaped += c;
            else if (c < 0x100)
                escaped << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
            else
                escaped << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
        }

        return escaped;
    }
}
