/*
 * Finds the key for profile files by trying the sources in turn: both settings go through the same
 * parser, and a rejected one falls through to the next until the built-in bytes are left, so the
 * caller gets a 32-byte key in every case. Nothing is cached: each call looks again, so a changed
 * setting reaches later calls, while a ProfileExporter takes its key once, at construction.
 */
#include "shared/model/profiles/ProfileFileKey.h"

#include "platform/PlatformFolders.h"

namespace shared
{
    namespace
    {
        // The key the programs are built with; files exported by one installation open in another.
        constexpr unsigned char builtInKey[profileFileKeySize] = {
            0xba, 0x86, 0xdd, 0xe6, 0x83, 0xca, 0xa7, 0xf4, 0xe1, 0x63, 0x5d, 0x58, 0xe8, 0x8d, 0x50, 0xd2,
            0xe0, 0x8c, 0x84, 0xf8, 0xb7, 0xaa, 0x1a, 0xd4, 0xa1, 0x8a, 0x18, 0x1b, 0xed, 0x53, 0xc4, 0xa8
        };

        // An empty result tells getProfileFileKey to try the next source.
        juce::MemoryBlock fromSetting (const juce::String& setting, const juce::String& where)
        {
            auto key = parseProfileFileKey (setting);

            if (key.isEmpty())
                juce::Logger::writeToLog ("Profile file key in " + where + " ignored: it is not 64 hexadecimal digits");

            return key;
        }
    }

    juce::File getProfileFileKeySettingsFile()
    {
        return tavra::platform::getUserApplicationDataFolder()
            .getChildFile ("Maronel")
            .getChildFile ("Tavra")
            .getChildFile ("profile-file-key");
    }

    juce::MemoryBlock parseProfileFileKey (const juce::String& hexDigits)
    {
        const auto digits = hexDigits.removeCharacters (" \t\r\n");

        // loadFromHexString skips characters that are not hexadecimal digits, so bad input has to
        // be stopped here: 63 digits, or 64 characters with a g among them, give an empty block.
        if (digits.length() != (int) profileFileKeySize * 2 || ! digits.containsOnly ("0123456789abcdefABCDEF"))
            return {};

        juce::MemoryBlock key;
        key.loadFromHexString (digits);
        return key.getSize() == profileFileKeySize ? key : juce::MemoryBlock();
    }

    juce::MemoryBlock getProfileFileKey()
    {
        const auto environment = juce::SystemStats::getEnvironmentVariable ("TAVRA_PROFILE_FILE_KEY", {});

        if (environment.isNotEmpty())
            if (auto key = fromSetting (environment, "TAVRA_PROFILE_FILE_KEY"); ! key.isEmpty())
                return key;

        const auto settingsFile = getProfileFileKeySettingsFile();

        // A key file is a few bytes; anything large is not one and is not read whole.
        if (settingsFile.existsAsFile() && settingsFile.getSize() <= 1024)
        {
            juce::StringArray lines;
            settingsFile.readLines (lines);
            // An empty file counts as an empty setting: it is logged as ignored and the built-in
            // key is used.
            const auto firstLine = lines.isEmpty() ? juce::String() : lines[0];

            if (auto key = fromSetting (firstLine, settingsFile.getFullPathName()); ! key.isEmpty())
                return key;
        }

        return { builtInKey, sizeof (builtInKey) };
    }
}
