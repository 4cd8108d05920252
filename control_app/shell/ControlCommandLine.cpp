#include "control_app/shell/ControlCommandLine.h"

#include "shared/model/profiles/ProfileFile.h"

#include <set>

namespace
{
    juce::String withoutEnclosingQuotes (const juce::String& token)
    {
        const auto isQuote = [] (juce::juce_wchar c) { return c == '"' || c == '\''; };

        if (! isQuote (token[0]))
            return token;

        const auto rest = token.substring (1);
        return rest.isNotEmpty() && isQuote (rest.getLastCharacter()) ? rest.dropLastCharacters (1) : rest;
    }

    // "studio-exitall-backup.tpf" is a file the user named, not a request to quit.
    bool namesAFile (const juce::String& path)
    {
        return path.containsChar ('/') || path.endsWithIgnoreCase (".tpf");
    }

    // Only "/" makes a path absolute here; juce::File would take a relative one against the working folder.
    // getFileExtension, not hasFileExtension: the latter ignores case and ".TPF" is not a profile.
    bool looksLikeProfilePath (const juce::String& path)
    {
        return path.startsWithChar ('/') && juce::File (path).getFileExtension() == ".tpf";
    }

    // A FIFO or device named ".tpf" exists "as a file" for JUCE too: the check opens nothing that could wait.
    bool isProfileFile (const juce::String& path)
    {
        return shared::checkProfileFile (juce::File (path)).isEmpty();
    }
}

ControlCommandLine ControlCommandLine::parse (const juce::String& commandLine)
{
    juce::StringArray tokens;
    tokens.addTokens (commandLine, " \t\r\n", "\"");
    tokens.removeEmptyStrings();

    ControlCommandLine result;
    std::set<juce::String> looked;

    for (const auto& token : tokens)
    {
        const auto path = withoutEnclosingQuotes (token);

        if (token.contains ("exitall") && ! namesAFile (path))
        {
            result.quitRequested = true;
            break;
        }

        // Each name is looked at once, and no more names than a few times what can be imported.
        if (result.profilesToImport.size() >= maximumProfiles || (int) looked.size() >= maximumLooked
            || ! looksLikeProfilePath (path) || ! looked.insert (path).second)
            continue;

        if (isProfileFile (path))
            result.profilesToImport.add (juce::File (path));
    }

    return result;
}
