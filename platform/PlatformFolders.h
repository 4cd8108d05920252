#pragma once

#include <juce_core/juce_core.h>

namespace tavra::platform
{
    /** The user's application-data folder: $XDG_CONFIG_HOME when absolute, else .config in the home
        folder ($HOME when absolute, else the account's). Every per-user file location (logs, state file,
        presets) is resolved below this one folder.
    */
    juce::File getUserApplicationDataFolder();

    /** Makes the application-data folder when missing; why it is refused, or empty: as for the runtime
        folder's parents, it must be a folder that only this user can change (a link only to such a
        folder), so that nobody else can plant the files read from it.
    */
    juce::String checkUserApplicationDataFolder();

    /** <application-data folder>/Maronel/Tavra, where the state file lives: the application-data folder
        and Maronel checked as above, Tavra made owner-only (0700). When refused, `problem` says why.
    */
    juce::File getUserStateFolder (juce::String* problem = nullptr);

    /** The folder the maker's programs are installed below: $TAVRA_PROGRAM_FILES_DIR, else the build's setting. */
    juce::File getProgramFilesFolder();

    /** The per-user runtime folder (platform/PerUserFolder.h), made with owner-only access when
        missing. Create files in it with unique names, e.g. through juce::TemporaryFile or
        File::getNonexistentChildFile. When it is refused (another user's, open to others, a link),
        `problem` says why, and nothing may be placed in or taken from it: a caller that passes no
        `problem` checks the folder itself (OwnerOnlyFiles.h).
    */
    juce::File getUserTemporaryFolder (juce::String* problem = nullptr);

    /** Where a program's single-instance lock lives: one folder for every start of this user's programs
        whatever their runtime folder, <application-data folder>/Maronel/Tavra/instances, made owner-only
        (0700), in a state folder that passed getUserStateFolder(). When it is refused (another user's, open
        to others, a link, here or above) `problem` says why.
    */
    juce::File getUserInstanceLockFolder (juce::String* problem = nullptr);
}
