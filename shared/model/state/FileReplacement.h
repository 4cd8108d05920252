#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace shared
{
    /** Replaces a file's contents so that readers see either the old file or the new one whole, never
        a half-written one, also when the program dies mid-write or another program reads at that moment.

        The bytes go to a new temporary file beside the target (created exclusively), are flushed to disk,
        and the temporary file is then renamed over the target. On any failure the target is left as it
        was, the temporary file is removed and false is returned. Missing parent folders are created.
    */
    bool replaceFileAtomically (const juce::File& target, const void* data, std::size_t numBytes, bool ownerOnly = false);

    /** The same for text, written as UTF-8 without a byte-order mark. ownerOnly: the new file is the
        owner's alone (0600) from its first byte, rather than as the process's file mask makes it.
    */
    bool replaceFileAtomically (const juce::File& target, const juce::String& text, bool ownerOnly = false);

    /** Converts every line ending (CR LF, lone LF or lone CR) to CR LF. */
    juce::String withCrLfLineEndings (const juce::String& text);
}
