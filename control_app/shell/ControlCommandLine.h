#pragma once

#include "control_app/shell/ProfileImportQueue.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** What the control program reads from a command line, its own or one a later start handed over.

    Reading has no side effects; the application quits, imports and says what it refused from the result:

        const auto line = ControlCommandLine::parse (commandLine);
        imports.refuse (line.refused);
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

    /** The most different file names that are looked at (and refused, when they are no profile). */
    static constexpr int maximumLooked = 4 * maximumProfiles;

    /** The first word of every start's command line (see withStartFolder): the folder it was started in,
        against which its relative paths are read; never a file or a quit request itself.
    */
    static constexpr const char* startFolderOption = "--started-in=";

    using Refusal = ProfileImportQueue::Refusal;

    /** A token other than a file's path contained "exitall" (case-sensitive, also inside a longer token). */
    bool quitRequested = false;

    /** Profile files named before any "exitall", in the order given, each once, at most maximumProfiles. */
    juce::Array<juce::File> profilesToImport;

    /** Files named before any "exitall" that are not imported, each once, in the order given, with the reason. */
    std::vector<Refusal> refused;

    /** Names of files beyond maximumLooked, neither looked at nor refused one by one. */
    int notLooked = 0;

    /** Splits at blanks, tabs and line ends, keeping double-quoted text together, and strips one pair of
        enclosing quotes from each token. A token that names a file (it holds a "/" or ends in ".tpf" in any
        letter case) is never a quit request: it is imported when it is the path, absolute or relative to
        the folder the start was made in (the startFolderOption word, else startFolder), of an existing
        regular file whose extension is exactly ".tpf"; otherwise it is refused with the reason. Every
        other token is ignored.
    */
    static ControlCommandLine parse (const juce::String& commandLine, const juce::File& startFolder = {});

    /** The arguments of a start with the startFolderOption word for the folder in front, so that the running
        instance a start hands them to reads its relative paths where the user gave them.
    */
    static std::vector<std::string> withStartFolder (int argc, const char* const* argv, const juce::File& folder);
};
