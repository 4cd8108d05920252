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
}
