/*
 * Checks the small file in which a device server records its id, port, name and process, so that a
 * client of the same user can find it. Most tests publish a record into a private folder of their
 * own, change the file or its folder, then look at what read() returns and whether publish() and
 * withdraw() still act. The parsing test needs no file: it feeds text straight to parse() and
 * closes with round trips through toText(). Refusal shows as an empty optional from read() and
 * parse(), and as false from publish().
 */
#include "shared/network/discovery/LocalServerRecord.h"
#include "tests/support/LogCapture.h"
#include "tests/support/network/PlantedFifo.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using maronel::network::LocalServerRecord;

namespace
{
    // The id needs more than 32 bits, so a step that cut it to an int would fail the comparisons.
    // The process id is left at its default, for publish() to fill in.
    const LocalServerRecord::Entry server { 0x1234567890LL, 40123, "MDM (studio)" };

    /** The entry as publish() records it: naming the process that published it. */
    LocalServerRecord::Entry publishedHere (LocalServerRecord::Entry entry)
    {
        entry.processId = (int) ::getpid();
        return entry;
    }

    // Uses lstat, so a link is judged itself and not by its target. The 07777 mask keeps the
    // set-id and sticky bits, so a stray one would fail a comparison with 0600; -1 means there is
    // nothing to stat.
    int modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
    }

    /** A private folder, as the per-user runtime folder is, holding the record. */
    struct RecordFolder
    {
        // Runs after the member initialisers, so the folder exists by now. Setting 0700 outright
        // keeps the umask from leaving group or other write access, on which publish() would
        // refuse.
        RecordFolder()              { ::chmod (folder.getFullPathName().toRawUTF8(), 0700); }

        tavra::test::TemporaryFolder temporary;
        juce::File folder = temporary.getChildFile ("runtime");
        // A member only so that the folder is created in declaration order: after its path is
        // known and before the constructor body sets its mode.
        bool made = folder.createDirectory();
        LocalServerRecord record { folder.getChildFile (LocalServerRecord::fileName) };
    };
}

TEST (LocalServerRecord, IsWrittenOwnerOnlyReadBackAndWithdrawnOnlyByItsServer)
{
    RecordFolder f;
    EXPECT_FALSE (f.record.read().has_value());

    ASSERT_TRUE (f.record.publish (server));
    EXPECT_EQ (f.record.read(), publishedHere (server));
    EXPECT_EQ (modeOf (f.record.getFile()), 0600);
    EXPECT_EQ (f.folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1) << "no temporary file is left";

    // A later server's record replaces it; the earlier server, quitting, leaves that one alone.
    const LocalServerRecord::Entry later { server.id, 40999, server.name };
    ASSERT_TRUE (f.record.publish (later));
    // The record now names port 40999, so withdrawing 40123 must leave it in place.
    f.record.withdraw (server.tcpPort);
    EXPECT_EQ (f.record.read(), publishedHere (later));

    // A process that publishes for another names it.
    auto elsewhere = later;
    // A process id that is already set is kept; publish() puts in its own only where the entry
    // names none.
    elsewhere.processId = 4242;
    ASSERT_TRUE (f.record.publish (elsewhere));
    EXPECT_EQ (f.record.read(), elsewhere);

    // The port decides, not the process: the record names process 4242, yet this process removes
    // it by giving 40999.
    f.record.withdraw (later.tcpPort);
    EXPECT_FALSE (f.record.getFile().exists());
}

TEST (LocalServerRecord, IsRefusedWhereAnotherUserCouldHaveWrittenOrReplacedIt)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";

    constexpr uid_t otherUser = 54321;

    struct Case
    {
        const char* what;
        std::function<void (RecordFolder&)> spoil;
        // Whether publish() may replace what spoil left behind. Only the oversized record allows
        // it, as its owner, mode and folder are still right.
        bool canPublish;
    };

    const Case cases[] {
        { "a folder others may write",            [] (RecordFolder& f) { ::chmod (f.folder.getFullPathName().toRawUTF8(), 0777); }, false },
        { "a folder its group may write",         [] (RecordFolder& f) { ::chmod (f.folder.getFullPathName().toRawUTF8(), 0770); }, false },
        { "a folder of another user",             [] (RecordFolder& f) { (void) ::chown (f.folder.getFullPathName().toRawUTF8(), otherUser, otherUser); }, false },
        { "a record of another user",             [] (RecordFolder& f) { (void) ::chown (f.record.getFile().getFullPathName().toRawUTF8(), otherUser, otherUser); }, false },
        { "a record others may write",            [] (RecordFolder& f) { ::chmod (f.record.getFile().getFullPathName().toRawUTF8(), 0666); }, false },
        { "a record that is a link",              [] (RecordFolder& f)
          {
              // The content moves intact to a place outside the record's folder, so the link alone
              // is the ground for refusal.
              const auto elsewhere = f.temporary.getChildFile ("elsewhere");
              f.record.getFile().moveFileTo (elsewhere);
              (void) ::symlink (elsewhere.getFullPathName().toRawUTF8(), f.record.getFile().getFullPathName().toRawUTF8());
          }, false },
        { "a record larger than a record can be", [] (RecordFolder& f)
          {
              // The added name alone is as long as the size limit, so the file exceeds it whatever
              // the record already held.
              f.record.getFile().appendText ("name=" + juce::String::repeatedString ("x", (int) LocalServerRecord::maximumFileSize) + "\n");
          }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        tavra::test::LogCapture log;
        RecordFolder f;
        ASSERT_TRUE (f.record.publish (server));

        c.spoil (f);

        // Read before publishing again: a publish that succeeds replaces the spoiled record, and
        // read() would then find a good one.
        EXPECT_FALSE (f.record.read().has_value());
        EXPECT_EQ (f.record.publish (server), c.canPublish);

        if (! c.canPublish)
        {
            EXPECT_EQ (log.countStartingWith ("Not recording where this server listens"), 1);
        }
    }
}

TEST (LocalServerRecord, ReadsOnlyARecordWithAServerIdAndAPort)
{
    struct Case
    {
        const char* text;
        std::optional<LocalServerRecord::Entry> expected;
    };

    // A bad id or port refuses the whole record, while a bad process id only becomes 0: 2147483648
    // is one past the largest int, and the entry is still returned. Ids may be negative but not 0,
    // and ports run from 1 to 65535. Numbers are taken strictly, so "12a" and " 5000" fail.
    // Control characters in a name turn into spaces, which keeps an escape sequence from reaching
    // a terminal or log.
    const Case cases[] {
        { "id=42\ntcpPort=1\nname=MDM\n",                       LocalServerRecord::Entry { 42, 1, "MDM" } },
        { "tcpPort=65535\nid=-7\n",                             LocalServerRecord::Entry { -7, 65535, "" } },
        { "id=9223372036854775807\ntcpPort=80\n",               LocalServerRecord::Entry { 9223372036854775807LL, 80, "" } },
        { "id=42\r\ntcpPort=5000\r\nname=a\tb\x1b[2J\n",        LocalServerRecord::Entry { 42, 5000, "a b [2J" } },
        { "id=42\ntcpPort=5000\nunknown=1\n",                   LocalServerRecord::Entry { 42, 5000, "" } },
        { "id=42\ntcpPort=5000\npid=4242\n",                    LocalServerRecord::Entry { 42, 5000, "", 4242 } },
        { "id=42\ntcpPort=5000\npid=2147483647\n",              LocalServerRecord::Entry { 42, 5000, "", 2147483647 } },
        { "id=42\ntcpPort=5000\npid=2147483648\n",              LocalServerRecord::Entry { 42, 5000, "", 0 } },
        { "id=42\ntcpPort=5000\npid=-1\n",                      LocalServerRecord::Entry { 42, 5000, "", 0 } },
        { "id=42\ntcpPort=5000\npid=0\n",                       LocalServerRecord::Entry { 42, 5000, "", 0 } },
        { "tcpPort=5000\n",                                     std::nullopt },
        { "id=42\n",                                            std::nullopt },
        { "id=0\ntcpPort=5000\n",                               std::nullopt },
        { "id=42\ntcpPort=0\n",                                 std::nullopt },
        { "id=42\ntcpPort=65536\n",                             std::nullopt },
        { "id=42\ntcpPort=-1\n",                                std::nullopt },
        { "id=42\ntcpPort=12a\n",                               std::nullopt },
        { "id=42\ntcpPort= 5000\n",                             std::nullopt },
        { "id=9223372036854775808\ntcpPort=5000\n",             std::nullopt },
        { "id=99999999999999999999\ntcpPort=5000\n",            std::nullopt },
        { "",                                                   std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LocalServerRecord::parse (c.text), c.expected) << juce::String (c.text).replace ("\n", "|");

    // Both forms must survive the trip: an entry without a process id, and one with it.
    EXPECT_EQ (LocalServerRecord::parse (LocalServerRecord::toText (server)), server);
    EXPECT_EQ (LocalServerRecord::parse (LocalServerRecord::toText (publishedHere (server))), publishedHere (server));
}

// A FIFO needs a writer before it can be opened for reading: a reader that opened it as a file would
// wait for one.
TEST (LocalServerRecord, AFifoAtTheRecordsPathIsRefusedWithoutWaiting)
{
    RecordFolder f;
    tavra::test::PlantedFifo fifo (f.record.getFile());
    ASSERT_TRUE (fifo.isMade());

    EXPECT_FALSE (f.record.read().has_value());
    // The empty result above would look the same after a wait, so the wait is asked about
    // separately.
    EXPECT_FALSE (fifo.wasReaderStuck());
}
