#pragma once

#include <juce_core/juce_core.h>

/** What the control program reads from a command line, its own or one a later start handed over.

    Reading has no side effects; the application quits and imports from the result:

        const auto line = ControlCommandLine::parse (commandLine);
        for (const auto& file : line.profilesToImport)
            importDialogues.importProfile (windowManager, deviceTree, valueModels, file);
        if (line.quitRequested)
            quit();
*/
struct ControlCommandLine
{
    /** A token contained "exitall" (case-sensitive, also inside a longer token). */
    bool quitRequested = false;

    /** Profile files named before any "exitall", in the order given. */
    juce::Array<juce::File> profilesToImport;

    /** Splits at blanks, tabs and line ends, keeping double-quoted text together. A token is a profile
        when, without one pair of enclosing quotes, it is an absolute path of an existing regular file
        whose extension is exactly ".tpf"; every other token is ignored.
    */
    static ControlCommandLine parse (const juce::String& commandLine);
};
