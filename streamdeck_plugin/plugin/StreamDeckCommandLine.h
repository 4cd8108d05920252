#pragma once

#include "streamdeck_plugin/host/ESDConnectionManager.h"

#include <optional>

/** The command line the Stream Deck host starts the plug-in with:
    -port <n> -pluginUUID <uuid> -registerEvent <event> -info <JSON, blanks and all, to the end>.
*/
struct StreamDeckCommandLine
{
    static constexpr int minimumTokens = 8;

    /** The host's arguments, or none when fewer than eight tokens came or one of the four is missing
        or empty (a port that is no number above 0 is missing).
    */
    static std::optional<ESDConnectionManager::Arguments> parse (const juce::String& commandLine);
};
