/*
 * Splits a command line into tokens and searches them for a quit request, keeping no state between
 * calls.
 */
#include "device_server/app/ServerCommandLine.h"

juce::StringArray ServerCommandLine::tokenise (const juce::String& commandLine)
{
    juce::StringArray tokens;
    tokens.addTokens (commandLine, " \n\r\t", "\"");
    // Two blanks in a row would otherwise leave an empty token between them.
    tokens.removeEmptyStrings();
    return tokens;
}

bool ServerCommandLine::asksToQuit (const juce::String& commandLine)
{
    for (const auto& token : tokenise (commandLine))
        if (token.contains ("exitall"))
            return true;

    return false;
}
