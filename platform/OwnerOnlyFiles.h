#pragma once

#include <juce_core/juce_core.h>

namespace tavra::platform
{
    /** Whether a file or folder is this user's alone: owned by this user, not a link, and writable by
        nobody else. What another user could write or replace is never trusted as this user's own.
    */
    bool isOwnerOnly (const juce::File& fileOrFolder);

    /** Takes every access but the owner's away (0600 for a file, 0700 for a folder). */
    bool makeOwnerOnly (const juce::File& fileOrFolder);

    /** Makes the folder (its parent must exist) owner-only (0700), or makes one of this user's that is
        there so (an earlier version's 0755); refused, with the reason in `problem` as the runtime folder
        gives it, when it is a link, not a folder, another user's, or cannot be made.
    */
    bool makeFolderOwnerOnly (const juce::File& folder, juce::String& problem);

    /** Reads a file of this user's folders: never through a link, never waiting on a FIFO or a device,
        only a regular file of at most maximumSize bytes. Why it was refused, or empty.
    */
    juce::String readPlainFile (const juce::File& file, juce::int64 maximumSize, juce::MemoryBlock& data);
}
