/*
 * Splits the host's command line into tokens, then reads them pairwise as a key and the token
 * after it. Later pairs overwrite earlier ones, and the fields are judged together once the loop
 * has ended.
 */
#include "streamdeck_plugin/plugin/StreamDeckCommandLine.h"

std::optional<ESDConnectionManager::Arguments> StreamDeckCommandLine::parse (const juce::String& commandLine)
{
    juce::StringArray tokens;
    // Quoted stretches stay one token and keep their quote marks, so blanks inside JSON strings
    // survive the split and the later join.
    tokens.addTokens (commandLine, " \t\r\n", "\"");
    tokens.removeEmptyStrings (true);

    if (tokens.size() < minimumTokens)
        return std::nullopt;

    ESDConnectionManager::Arguments arguments;

    for (int k = 0; k + 1 < tokens.size(); ++k)
    {
        const auto& key = tokens[k];
        const auto& value = tokens[k + 1];

        if (key == "-port")
        {
            // Only plain decimal digits name a port; "12x" or "-1" do not.
            arguments.port = value.containsOnly ("0123456789") && value.length() <= 5 ? value.getIntValue() : 0;
        }
        else if (key == "-pluginUUID")
        {
            arguments.pluginUUID = value;
        }
        else if (key == "-registerEvent")
        {
            arguments.registerEvent = value;
        }
        else if (key == "-info")
        {
            auto info = tokens.joinIntoString (" ", k + 1);

            if (info.length() >= 2 && info.startsWithChar ('"') && info.endsWithChar ('"'))
                info = info.substring (1, info.length() - 1);

            arguments.info = info;
            // Everything after -info belongs to it: reading on could take a "-port" inside the
            // JSON for a key. The other three keys must therefore come first.
            break;
        }
    }

    // Five digits still allow 99999, hence the upper bound here.
    if (arguments.port <= 0 || arguments.port > 65535 || arguments.pluginUUID.isEmpty()
        || arguments.registerEvent.isEmpty() || arguments.info.isEmpty())
        return std::nullopt;

    return arguments;
}
