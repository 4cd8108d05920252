/*
 * Keeps one server's id, port, process and name in a small text file and checks that the server it
 * names is still there. publish() writes toText() to a temporary file and moves it into place;
 * read() refuses a file that is not private, then hands its text to parse(). findServer() builds
 * on read(): it puts the entry through findReasonNotToTrust() and deletes a record that fails.
 * Both writing and reading depend on isPrivate().
 */
#include "shared/network/discovery/LocalServerRecord.h"

#include "platform/LocalFileReader.h"
#include "platform/OwnerOnlyFiles.h"
#include "platform/PlatformFolders.h"
#include "platform/SocketPeerOwner.h"
#include "shared/network/messages/ReceivedText.h"

#include <limits>

namespace maronel::network
{
    namespace
    {
        // Nineteen digits are as many as the largest int64 has. With allowSign one leading minus
        // is accepted, a plus is not, and a lone "-" fails because no digits remain.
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

    // The folder is checked even when the file is missing. A missing file then passes, since
    // publish() has to be able to create the first record.
    bool LocalServerRecord::isPrivate() const
    {
        const auto folder = file.getParentDirectory();

        if (! folder.isDirectory() || ! tavra::platform::isOwnerOnly (folder))
            return false;

        return ! file.exists() || tavra::platform::isOwnerOnly (file);
    }

    juce::String LocalServerRecord::toText (const Entry& entry)
    {
        // The pid line is left out for a process id of 0 or less, and parse() then leaves the
        // field at 0.
        return "id=" + juce::String (entry.id) + "\n"
             + "tcpPort=" + juce::String (entry.tcpPort) + "\n"
             + (entry.processId > 0 ? "pid=" + juce::String (entry.processId) + "\n" : juce::String())
             + "name=" + cleanPeerName (entry.name) + "\n";
    }

    std::optional<LocalServerRecord::Entry> LocalServerRecord::parse (const juce::String& text)
    {
        Entry entry;
        bool hasId = false, hasPort = false;

        for (const auto& line : juce::StringArray::fromLines (text))
        {
            // Only the first "=" splits the line, so a name may contain more of them. Unknown keys
            // are skipped, and a key given twice takes its last accepted value.
            const auto key = line.upToFirstOccurrenceOf ("=", false, false);
            const auto value = line.fromFirstOccurrenceOf ("=", false, false);

            if (key == "id" && isDecimal (value, true))
            {
                // 19 digits may still be beyond int64: such a value does not read back as written.
                entry.id = value.getLargeIntValue();
                // Leading zeros fail here too: "007" reads as 7, which is written back as "7".
                hasId = juce::String (entry.id) == value;
            }
            else if (key == "tcpPort" && isDecimal (value, false) && value.length() <= 5)
            {
                entry.tcpPort = value.getIntValue();
                // Five digits fit an int but not the port range: 70000 gets this far and is
                // refused here.
                hasPort = entry.tcpPort > 0 && entry.tcpPort <= 65535;
            }
            else if (key == "pid" && isDecimal (value, false) && value.length() <= 10)
            {
                // Ten digits may exceed an int, so the value is read as 64 bits and becomes 0 when
                // it does not fit.
                const auto processId = value.getLargeIntValue();
                entry.processId = processId > 0 && processId <= std::numeric_limits<int>::max() ? (int) processId : 0;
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

        auto recorded = entry;

        if (recorded.processId <= 0)
            recorded.processId = tavra::platform::getThisProcessId();

        // The temporary file is created beside the target, so the final step replaces the record
        // as a whole and a reader does not meet a half-written one.
        juce::TemporaryFile temporary (file);

        // Made owner-only before it is moved into place: a reader that finds the new record at
        // once would otherwise refuse it in isPrivate().
        if (! temporary.getFile().replaceWithText (toText (recorded), false, false, "\n")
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
        // If this server had port 5000 and a later one has recorded 5001, the ports differ and the
        // later record stays.
        if (const auto entry = read(); entry.has_value() && entry->tcpPort == tcpPort)
            file.deleteFile();
    }

    std::optional<LocalServerRecord::Entry> LocalServerRecord::read() const
    {
        if (! file.existsAsFile() || ! isPrivate())
            return std::nullopt;

        // Opened without waiting: a FIFO or a device at the path is refused, never read.
        juce::MemoryBlock bytes;

        // The reader returns an error text, so anything but an empty string means the bytes are
        // not to be used.
        if (tavra::platform::readLocalRegularFile (file, maximumFileSize, bytes).isNotEmpty())
            return std::nullopt;

        return parse (decodeReceivedUtf8 (bytes.getData(), bytes.getSize()));
    }

    // The checks narrow down: some socket listens, it belongs to this user, and the recorded
    // process holds it. The last one catches another program of the same user that has taken over
    // the port.
    juce::String LocalServerRecord::findReasonNotToTrust (const Entry& entry)
    {
        const auto listener = tavra::platform::findLoopbackListener (entry.tcpPort);

        if (! listener.has_value())
            return "nothing listens on port " + juce::String (entry.tcpPort);

        if (listener->userId != tavra::platform::getThisUserId())
            return "another user (" + juce::String (listener->userId) + ") listens on port " + juce::String (entry.tcpPort);

        if (! tavra::platform::doesProcessHoldSocket (entry.processId, listener->inode))
            return "the recorded process " + juce::String (entry.processId) + " is not the one that listens on port "
                   + juce::String (entry.tcpPort);

        return {};
    }

    std::optional<LocalServerRecord::Entry> LocalServerRecord::findServer() const
    {
        const auto entry = read();

        if (! entry.has_value())
            return std::nullopt;

        const auto reason = findReasonNotToTrust (*entry);

        if (reason.isEmpty())
            return entry;

        // A server that starts meanwhile writes a record of its own, which stays.
        if (read() == entry && file.deleteFile())
            juce::Logger::writeToLog ("Removed the record of a device server that has gone: " + reason);

        return std::nullopt;
    }
}
