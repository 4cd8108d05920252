#pragma once

#include "shared/model/profiles/ProfileFileKey.h"

#include <juce_core/juce_core.h>

/** Why a file named for import cannot be imported as a profile, in words for the user ("there is no such
    file", "it is a folder"), or empty when it can. Every way a file comes in (the command line, a later
    start, a drop, the chooser) is checked with these, so each refusal reads the same.

        if (const auto reason = ProfileFileCheck::whyUnreadable (file); reason.isNotEmpty())
            refuse (file, reason);
*/
struct ProfileFileCheck
{
    /** The file itself: there, a regular file on this machine within the size limit. Opens nothing that
        could wait (a FIFO or a device is refused at once); reads nothing.
    */
    static juce::String whyUnreadable (const juce::File& file);

    /** The file and its contents: it decrypts with the key and holds a device's settings. Reads the file,
        so never on the message thread.
    */
    static juce::String whyNotImportable (const juce::File& file, const juce::MemoryBlock& key = shared::getProfileFileKey());

    /** One line for an alert or the log: the file's path, then the reason. */
    static juce::String describe (const juce::String& path, const juce::String& reason);
};
