#pragma once

#include <juce_core/juce_core.h>

/** What the device server reads from a command line, its own or one a later start handed over. */
struct ServerCommandLine
{
    /** The tokens, split at blanks, tabs and line ends, double-quoted parts kept together. */
    static juce::StringArray tokenise (const juce::String& commandLine);

    /** True when any token contains "exitall" (case-sensitive, also inside a longer token). */
    static bool asksToQuit (const juce::String& commandLine);
};
