#pragma once

#include <juce_core/juce_core.h>

namespace shared
{
    /** The 32-byte AES-256 key of ".tpf" profile files. Every program that reads or writes profile files
        must use the same key: a file written with one key cannot be read with another.

        It is a setting, looked up in this order:
          1. the environment variable TAVRA_PROFILE_FILE_KEY,
          2. the first line of <application-data folder>/Maronel/Tavra/profile-file-key,
          3. the key the programs are built with.
        A setting is 64 hexadecimal digits (spaces allowed between them). A setting that is not is
        ignored with a log line; the key itself is never logged.
    */
    juce::MemoryBlock getProfileFileKey();

    /** The settings file named above. */
    juce::File getProfileFileKeySettingsFile();

    /** 64 hexadecimal digits (whitespace ignored) as 32 bytes; an empty block for anything else. */
    juce::MemoryBlock parseProfileFileKey (const juce::String& hexDigits);

    constexpr size_t profileFileKeySize = 32;
}
