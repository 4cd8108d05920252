#include "control_app/shell/ControlCommandLine.h"

#include "shared/model/profiles/ProfileFile.h"
#include "shared/network/messages/ReceivedText.h"

#include <cstring>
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
    bool isProfileFile (const juce::File& file)
    {
        return shared::checkProfileFile (file).isEmpty();
    }
}

ControlCommandLine ControlCommandLine::parse (const juce::String& commandLine)
{
    // A hand-off is bytes from another process: a broken UTF-8 sequence would make JUCE's character
    // iterators step past the end, so the text is decoded again as received text is.
    const auto* bytes = commandLine.toRawUTF8();
    const auto text = maronel::network::decodeReceivedUtf8 (bytes, std::strlen (bytes));

    juce::StringArray tokens;
    tokens.addTokens (text, " \t\r\n", "\"");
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
        if (result.profilesToImport.size() >= maximumProfiles || (int) looked.size() >= maximumLooked || ! looksLikeProfilePath (path))
            continue;

        // As juce::File writes it: "/a//b.tpf" and "/a/b.tpf" are one file.
        const juce::File file (path);

        if (looked.insert (file.getFullPathName()).second && isProfileFile (file))
            result.profilesToImport.add (file);
    }

    return result;
}
