#pragma once

#include <juce_core/juce_core.h>

/** What the control program reads from a command line, its own or one a later start handed over.

    Reading has no side effects; the application quits and imports from the result:

        const auto line = ControlCommandLine::parse (commandLine);
        for (const auto& file : line.profilesToImport)
            imports.add (file);
        if (line.quitRequested)
            quit();
*/
struct ControlCommandLine
{
    /** The most profile files one command line hands to the import; a later start can hand over tens of
        thousands of names, and each one would be checked and asked about.
    */
    static constexpr int maximumProfiles = 16;

    /** The most different profile-like names whose files are looked at. */
    static constexpr int maximumLooked = 4 * maximumProfiles;

    /** A token other than a file's path contained "exitall" (case-sensitive, also inside a longer token). */
    bool quitRequested = false;

    /** Profile files named before any "exitall", in the order given, each once, at most maximumProfiles. */
    juce::Array<juce::File> profilesToImport;

    /** Splits at blanks, tabs and line ends, keeping double-quoted text together. A token is a profile
        when, without one pair of enclosing quotes, it is an absolute path of an existing regular file
        whose extension is exactly ".tpf" (shared::checkProfileFile); every other token is ignored. A token
        that names a file (it holds a "/" or ends in ".tpf") is never a quit request, whatever its name.
    */
    static ControlCommandLine parse (const juce::String& commandLine);
};
