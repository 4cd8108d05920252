#include "control_app/shell/ControlCommandLine.h"

#include "control_app/shell/ProfileFileCheck.h"
#include "shared/network/messages/ReceivedText.h"

#include <cstring>
#include <optional>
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

    // Only "/" makes a path absolute here; juce::File would take a relative one against this process's
    // working folder, which is not the folder of a later start.
    std::optional<juce::File> resolve (const juce::String& path, const juce::File& folder)
    {
        if (path.startsWithChar ('/'))
            return juce::File (path);

        if (folder != juce::File())
            return folder.getChildFile (path);

        return std::nullopt;
    }

    // getFileExtension, not hasFileExtension: the latter ignores case and ".TPF" is not a profile.
    juce::String whyNotAProfile (const juce::File& file)
    {
        if (const auto reason = ProfileFileCheck::whyUnreadable (file); reason.isNotEmpty())
            return reason;

        return file.getFileExtension() == ".tpf" ? juce::String() : juce::String ("its name does not end in .tpf");
    }
}

ControlCommandLine ControlCommandLine::parse (const juce::String& commandLine, const juce::File& startFolder)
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
    auto folder = startFolder;

    for (const auto& token : tokens)
    {
        const auto path = withoutEnclosingQuotes (token);

        if (path.startsWith (startFolderOption))
        {
            const auto named = path.fromFirstOccurrenceOf (startFolderOption, false, false);
            folder = named.startsWithChar ('/') ? juce::File (named) : juce::File();
            continue;
        }

        if (! namesAFile (path))
        {
            if (token.contains ("exitall"))
            {
                result.quitRequested = true;
                break;
            }

            continue;
        }

        // Each name is looked at once, and no more names than a few times what can be imported.
        if ((int) looked.size() >= maximumLooked)
        {
            ++result.notLooked;
            continue;
        }

        const auto file = resolve (path, folder);

        // As juce::File writes it: "/a//b.tpf" and "/a/b.tpf" are one file.
        if (! looked.insert (file.has_value() ? file->getFullPathName() : path).second)
            continue;

        if (! file.has_value())
        {
            result.refused.push_back ({ path, "it is a relative path, and the folder it was given in is not known" });
            continue;
        }

        // A FIFO or device named ".tpf" exists "as a file" for JUCE too: the check opens nothing that could wait.
        auto reason = whyNotAProfile (*file);

        if (reason.isEmpty() && result.profilesToImport.size() >= maximumProfiles)
            reason = "only " + juce::String (maximumProfiles) + " profile files are taken from one start";

        if (reason.isEmpty())
            result.profilesToImport.add (*file);
        else
            result.refused.push_back ({ file->getFullPathName(), reason });
    }

    return result;
}

std::vector<std::string> ControlCommandLine::withStartFolder (int argc, const char* const* argv, const juce::File& folder)
{
    std::vector<std::string> arguments;

    if (argc > 0)
        arguments.emplace_back (argv[0]);

    arguments.push_back (std::string (startFolderOption) + folder.getFullPathName().toStdString());

    for (int i = 1; i < argc; ++i)
        arguments.emplace_back (argv[i]);

    return arguments;
}
