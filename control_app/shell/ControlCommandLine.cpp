#include "control_app/shell/ControlCommandLine.h"

#include "platform/LocalFileReader.h"
#include "shared/model/profiles/ProfileFile.h"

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

    // A FIFO or device named ".tpf" exists "as a file" for JUCE too; opening one could block or act on it,
    // so only a regular file of a profile's size counts.
    bool isRegularFile (const juce::File& file)
    {
        return tavra::platform::checkLocalRegularFile (file, shared::maxProfileFileSize).isEmpty();
    }

    bool isProfilePath (const juce::String& path)
    {
        // Only "/" makes a path absolute here; juce::File would take a relative one against the working folder.
        if (! path.startsWithChar ('/'))
            return false;

        const juce::File file (path);

        // getFileExtension, not hasFileExtension: the latter ignores case and ".TPF" is not a profile.
        return file.getFileExtension() == ".tpf" && isRegularFile (file);
    }
}

ControlCommandLine ControlCommandLine::parse (const juce::String& commandLine)
{
    juce::StringArray tokens;
    tokens.addTokens (commandLine, " \t\r\n", "\"");
    tokens.removeEmptyStrings();

    ControlCommandLine result;

    for (const auto& token : tokens)
    {
        if (token.contains ("exitall"))
        {
            result.quitRequested = true;
            break;
        }

        const auto path = withoutEnclosingQuotes (token);

        if (isProfilePath (path))
            result.profilesToImport.add (juce::File (path));
    }

    return result;
}
