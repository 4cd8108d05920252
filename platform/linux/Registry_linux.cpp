/*
 * Answers registry queries from a text file of bracketed key lines and name=value lines. readValue
 * fetches the file's path through getFile, normalises the wanted key, walks the lines and hands
 * the matching data to parseData; readString narrows the result to texts. The file is read anew on
 * each query, so edits show without a restart. Only the configured path is kept between calls,
 * under settingLock.
 */
#include "platform/Registry.h"

#include <mutex>

namespace tavra::platform
{
    namespace
    {
        std::mutex settingLock;
        juce::File configuredFile;

        // The file is read whole; a registry file is a handful of lines, anything larger is not one.
        constexpr juce::int64 maximumFileSize = 1024 * 1024;

        // The order is an absolute path from the environment, then a file beside the executable if
        // there is one, then the system-wide file. The first and the last are returned without a
        // look at whether they exist.
        juce::File defaultFile()
        {
            const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("TAVRA_REGISTRY_FILE", {});

            if (fromEnvironment.isNotEmpty() && juce::File::isAbsolutePath (fromEnvironment))
                return juce::File (fromEnvironment);

            const auto besideProgram = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                           .getSiblingFile ("registry.reg");

            if (besideProgram.existsAsFile())
                return besideProgram;

            return juce::File ("/etc/tavra/registry.reg");
        }

        // Brings both sides of a comparison to one form: "HKEY_USERS/Software//App/" becomes
        // "hkey_users\software\app".
        juce::String normaliseKeyPath (juce::String path)
        {
            path = path.trim().replaceCharacter ('/', '\\');

            // One pass may leave pairs behind: four backslashes become two, then one.
            while (path.contains ("\\\\"))
                path = path.replace ("\\\\", "\\");

            return path.trimCharactersAtStart ("\\").trimCharactersAtEnd ("\\").toLowerCase();
        }

        /** Reads a quoted text starting at `position` (at the opening quote); none when unterminated. */
        std::optional<juce::String> readQuoted (const juce::String& line, int& position)
        {
            // `position` moves only on success, to just after the closing quote. For "a\"b"=1 the
            // text is a"b and `position` becomes 6, at the equals sign.
            if (line[position] != '"')
                return std::nullopt;

            juce::String text;

            for (int i = position + 1; i < line.length(); ++i)
            {
                const auto c = line[i];

                if (c == '\\' && i + 1 < line.length())
                {
                    text << juce::String::charToString (line[++i]);
                    continue;
                }

                if (c == '"')
                {
                    position = i + 1;
                    return text;
                }

                text << juce::String::charToString (c);
            }

            return std::nullopt;
        }

        // Tells the type by the prefix, ignoring case for "expand:" and "dword:". A known form
        // that is malformed gives none, while an unknown form is kept as raw text of type `other`.
        std::optional<Registry::Value> parseData (const juce::String& data)
        {
            auto text = data.trim();
            int position = 0;

            if (text.startsWithChar ('"'))
            {
                if (auto quoted = readQuoted (text, position))
                    return Registry::Value { Registry::ValueType::string, *quoted };

                return std::nullopt;
            }

            if (text.startsWithIgnoreCase ("expand:"))
            {
                text = text.substring (7).trimStart();

                if (auto quoted = readQuoted (text, position))
                    return Registry::Value { Registry::ValueType::expandString, *quoted };

                return std::nullopt;
            }

            if (text.startsWithIgnoreCase ("dword:"))
            {
                const auto digits = text.substring (6).trim();

                if (digits.isEmpty() || digits.length() > 8 || ! digits.containsOnly ("0123456789abcdefABCDEF"))
                    return std::nullopt;

                // The number is kept as decimal text: 10 becomes "16". Going through uint32 keeps
                // the top bit from making it negative, so ffffffff becomes "4294967295" and not
                // "-1".
                return Registry::Value { Registry::ValueType::dword, juce::String ((juce::int64) (juce::uint32) digits.getHexValue32()) };
            }

            return Registry::Value { Registry::ValueType::other, text };
        }
    }

    juce::String Registry::getRootName (Root root)
    {
        switch (root)
        {
            case Root::classesRoot:  return "HKEY_CLASSES_ROOT";
            case Root::currentUser:  return "HKEY_CURRENT_USER";
            case Root::localMachine: return "HKEY_LOCAL_MACHINE";
            case Root::users:        return "HKEY_USERS";
        }

        return {};
    }

    void Registry::setFile (const juce::File& file)
    {
        const std::lock_guard lock (settingLock);
        configuredFile = file;
    }

    juce::File Registry::getFile()
    {
        {
            const std::lock_guard lock (settingLock);

            // An empty File means nothing is configured, so setFile (juce::File()) brings the
            // default back.
            if (configuredFile != juce::File())
                return configuredFile;
        }

        return defaultFile();
    }

    // The first line that matches decides, even when its data cannot be parsed. With the value
    // name "Size", the line "size"=dword:0000000A under the wanted key leaves `rest` at the equals
    // sign and gives a dword with the text "10".
    std::optional<Registry::Value> Registry::readValue (Root root, const juce::String& keyPath, const juce::String& valueName)
    {
        const auto file = getFile();

        if (! file.existsAsFile() || file.getSize() > maximumFileSize)
            return std::nullopt;

        const auto wantedKey = normaliseKeyPath (getRootName (root) + "\\" + keyPath);
        bool inWantedKey = false;

        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());

        for (const auto& rawLine : lines)
        {
            const auto line = rawLine.trim();

            if (line.isEmpty() || line.startsWithChar (';'))
                continue;

            if (line.startsWithChar ('['))
            {
                // Any other bracketed line ends the wanted section, including one without its
                // closing bracket. The same key may appear again further down and is then searched
                // too.
                inWantedKey = line.endsWithChar (']')
                              && normaliseKeyPath (line.substring (1, line.length() - 1)) == wantedKey;
                continue;
            }

            if (! inWantedKey)
                continue;

            juce::String name;
            int position = 0;

            if (line.startsWithChar ('@'))
            {
                // @ stands for the key's default value: `name` stays empty and matches an empty
                // `valueName`.
                position = 1;
            }
            else if (auto quoted = readQuoted (line, position))
            {
                name = *quoted;
            }
            else
            {
                continue;
            }

            const auto rest = line.substring (position).trimStart();

            if (! rest.startsWithChar ('=') || ! name.equalsIgnoreCase (valueName))
                continue;

            return parseData (rest.substring (1));
        }

        return std::nullopt;
    }

    juce::String Registry::readString (Root root, const juce::String& keyPath, const juce::String& valueName)
    {
        const auto value = readValue (root, keyPath, valueName);

        // A missing value, one of another type and a stored empty text all come back as an empty
        // string; readValue tells them apart. An `expandString` is returned as written, with its
        // variables not replaced.
        if (value.has_value() && (value->type == ValueType::string || value->type == ValueType::expandString))
            return value->text;

        return {};
    }
}
