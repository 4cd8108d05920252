#pragma once

#include "shared/model/profiles/ProfileFileKey.h"

#include <juce_data_structures/juce_data_structures.h>

namespace shared
{
    /** ".tpf" profile files: the JSON text of a tree (valueTreeToJson; the root's own type is not written),
        either encrypted (a random 16-byte vector, then AES-256-CBC with PKCS#7 padding of the UTF-8 text,
        see encryptProfileData) or, when a caller switches encryption off, as the plain text with CR LF
        line ends.

        Profile files come from other computers: the reader refuses files above maxProfileFileSize,
        text nested too deeply, text that is not JSON and JSON that is not an object, each with a log line
        starting "Profile file refused: ", and changes nothing.
    */

    /** Writes the tree's JSON text (multi-line, at most 16 decimals, indent level 4), encrypted when asked,
        replacing the file atomically. When encryption fails the old file is left as it was. Returns
        false when nothing was written.
    */
    bool writeProfileFile (const juce::ValueTree& tree, bool encrypt, const juce::File& file,
                           const juce::MemoryBlock& key = getProfileFileKey());

    /** Why the file cannot be read as a profile file (it is not a regular file on this machine, or larger
        than maxProfileFileSize), or empty when it can. Opening never waits: a FIFO or a device named like
        a profile is refused at once. Every way a profile file comes into a program is checked with this.
    */
    juce::String checkProfileFile (const juce::File& file);

    /** The tree read from the file with the given root type, or an invalid tree. The file is read only
        after it passed checkProfileFile, and never beyond maxProfileFileSize.
    */
    juce::ValueTree readProfileFile (const juce::File& file, bool encrypted, const juce::Identifier& rootType,
                                     const juce::MemoryBlock& key = getProfileFileKey());

    /** The tree read from bytes in profile-file form (what readProfileFile does once the file is loaded). */
    juce::ValueTree readProfileData (const void* data, std::size_t numBytes, bool encrypted,
                                     const juce::Identifier& rootType, const juce::MemoryBlock& key);

    /** Larger files are refused unread; an exported profile is a few hundred kilobytes. */
    constexpr juce::int64 maxProfileFileSize = 8 * 1024 * 1024;
}
