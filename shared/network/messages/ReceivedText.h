#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace maronel::network
{
    /** Turns received UTF-8 bytes into a String.

        Well-formed UTF-8 decodes unchanged. A byte that does not start a complete, well-formed
        sequence (truncated, overlong, a surrogate, beyond U+10FFFF) becomes U+FFFD, so that a String
        built from network data never holds a broken sequence: JUCE's character iterators step over
        such sequences without looking for the terminating 0, and read a zero out of overlong forms.
        Decoding stops at the first 0 byte.
    */
    juce::String decodeReceivedUtf8 (const void* bytes, std::size_t numBytes);

    /** The longest name from a peer that is kept, in characters (code points). */
    constexpr int maxPeerNameLength = 64;

    /** A name from a peer or a device (node name, device name, serial number, ...) made fit to store,
        show and log.

        Control characters (C0, DEL, C1), the line and paragraph separators and the bidirectional
        embedding, override and isolate marks become a space, so that a name cannot break or reorder
        the lines around it; runs of spaces become one, the name is trimmed and cut to
        maxPeerNameLength whole characters.
    */
    juce::String cleanPeerName (const juce::String& text);

    /** The longest text from a peer that is kept (a sentence it gives the user), in characters. */
    constexpr int maxPeerTextLength = 256;

    /** A text from a peer cleaned as cleanPeerName cleans a name, cut to maxLength whole characters. */
    juce::String cleanPeerText (const juce::String& text, int maxLength = maxPeerTextLength);

    /** A text from outside (a peer, a device) as a log line carries it: every character that
        cleanPeerName takes out is written as an escape instead, "\x0a" below U+0100 and "\u2028"
        above, so that the text can neither end its line nor start one of its own (with a time stamp
        of its choosing) nor reorder what follows; everything else stays as it is. The logger's callers
        pass the whole line through it.
    */
    juce::String escapeForLog (const juce::String& text);
}
