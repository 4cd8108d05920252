#include "shared/network/discovery/LocalServerRecord.h"

#include "platform/OwnerOnlyFiles.h"
#include "platform/PlatformFolders.h"
#include "shared/network/messages/ReceivedText.h"

namespace maronel::network
{
    namespace
    {
        bool isDecimal (const juce::String& text, bool allowSign)
        {
            auto digits = allowSign && text.startsWithChar ('-') ? text.substring (1) : text;
            return digits.isNotEmpty() && digits.length() <= 19 && digits.containsOnly ("0123456789");
        }
    }

    juce::File LocalServerRecord::getDefaultFile()
    {
        return tavra::platform::getUserTemporaryFolder().getChildFile (fileName);
    }

    LocalServerRecord::LocalServerRecord (juce::File recordFile)
        : file (std::move (recordFile))
    {
    }

    bool LocalServerRecord::isPrivate() const
    {
        const auto folder = file.getParentDirectory();

        if (! folder.isDirectory() || ! tavra::platform::isOwnerOnly (folder))
            return false;

        return ! file.exists() || tavra::platform::isOwnerOnly (file);
    }

    juce::String LocalServerRecord::toText (const Entry& entry)
    {
        return "id=" + juce::String (entry.id) + "\n"
             + "tcpPort=" + juce::String (entry.tcpPort) + "\n"
             + "name=" + cleanPeerName (entry.name) + "\n";
    }

    std::optional<LocalServerRecord::Entry> LocalServerRecord::parse (const juce::String& text)
    {
        Entry entry;
        bool hasId = false, hasPort = false;

        for (const auto& line : juce::StringArray::fromLines (text))
        {
            const auto key = line.upToFirstOccurrenceOf ("=", false, false);
            const auto value = line.fromFirstOccurrenceOf ("=", false, false);

            if (key == "id" && isDecimal (value, true))
            {
                // 19 digits may still be beyond int64: such a value does not read back as written.
                entry.id = value.getLargeIntValue();
                hasId = juce::String (entry.id) == value;
            }
            else if (key == "tcpPort" && isDecimal (value, false) && value.length() <= 5)
            {
                entry.tcpPort = value.getIntValue();
                hasPort = entry.tcpPort > 0 && entry.tcpPort <= 65535;
            }
            else if (key == "name")
            {
                entry.name = cleanPeerName (value);
            }
        }

        if (! hasId || ! hasPort || entry.id == 0)
            return std::nullopt;

        return entry;
    }

    bool LocalServerRecord::publish (const Entry& entry)
    {
        if (! isPrivate())
        {
            juce::Logger::writeToLog ("Not recording where this server listens: " + file.getParentDirectory().getFullPathName()
                                      + " is not this user's alone");
            return false;
        }

        juce::TemporaryFile temporary (file);

        if (! temporary.getFile().replaceWithText (toText (entry), false, false, "\n")
             || ! tavra::platform::makeOwnerOnly (temporary.getFile())
             || ! temporary.overwriteTargetFileWithTemporary())
        {
            juce::Logger::writeToLog ("Cannot record where this server listens in " + file.getFullPathName());
            return false;
        }

        return true;
    }

    void LocalServerRecord::withdraw (int tcpPort)
    {
        if (const auto entry = read(); entry.has_value() && entry->tcpPort == tcpPort)
            file.deleteFile();
    }

    std::optional<LocalServerRecord::Entry> LocalServerRecord::read() const
    {
        if (! file.existsAsFile() || ! isPrivate() || file.getSize() > maximumFileSize)
            return std::nullopt;

        juce::FileInputStream in (file);

        if (! in.openedOk())
            return std::nullopt;

        juce::MemoryBlock bytes;
        in.readIntoMemoryBlock (bytes, maximumFileSize);
        return parse (decodeReceivedUtf8 (bytes.getData(), bytes.getSize()));
    }
}
