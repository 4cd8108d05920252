/*
 * Tests the state file from its creation to its replacement: one XML tree with a section for each
 * concern, saved section by section. The calls without a path find the file through
 * XDG_CONFIG_HOME, create it when missing and move an unreadable one aside, while those given a
 * path leave a damaged file where it is. A save replaces the file as a whole and keeps the other
 * sections. The tests also cover size limits, access rights and a FIFO in the file's place.
 */
#include "shared/model/state/StateFile.h"

#include "shared/network/messages/ReceivedText.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace shared;
using tavra::test::LogLines;

namespace
{
    class StateFileTest : public ::testing::Test
    {
    protected:
        juce::File stateFile() const            { return folder.getChildFile ("Maronel/Tavra/state.xml"); }
        juce::String stateText() const          { return stateFile().loadFileAsString(); }
        juce::File keptAside() const            { return folder.getChildFile ("Maronel/Tavra/state-unreadable.xml"); }
        int numFilesInStateFolder() const       { return stateFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles); }

        // A failed ASSERT ends this helper only; the calling test goes on.
        void writeState (const juce::String& text)
        {
            ASSERT_TRUE (stateFile().getParentDirectory().createDirectory().wasOk());
            // Written without converting line endings, because several tests compare the file byte
            // for byte.
            ASSERT_TRUE (stateFile().replaceWithText (text, false, false, nullptr));
        }

        // The name is the same for each client, so entries differ only in address and decision.
        static juce::ValueTree client (const juce::String& address, bool accepted)
        {
            return juce::ValueTree ("RemoteClient", { { "name", "Device" }, { "ipAddress", address }, { "accepted", accepted } });
        }

        // Built before and destroyed after the variable that points to it.
        tavra::test::TemporaryFolder folder;
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
    };

    // The text is larger than maxSize by itself and contains a line feed, which the cleaning of
    // peer names has to deal with.
    const juce::String hugeName = "Mac\nIP Address: 10.0.0.1" + juce::String::repeatedString ("z", 5 * 1024 * 1024);
}

TEST_F (StateFileTest, TheFirstCallCreatesTheFoldersAndAnEmptyTavraTree)
{
    // Asking for the file is enough to create it, together with its folders.
    EXPECT_EQ (getStateFile(), stateFile());
    EXPECT_EQ (stateText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Tavra/>\r\n");
    EXPECT_TRUE (loadStateTree().isEquivalentTo (juce::ValueTree ("Tavra")));
}

TEST_F (StateFileTest, AnUnparsableFileIsKeptAsideAndAnEmptyStateStarted)
{
    // Well-formed as far as it goes, but both elements stay open.
    writeState ("<Tavra><Windows theme=\"dark\">");
    LogLines log;

    EXPECT_TRUE (loadStateTree().isEquivalentTo (juce::ValueTree ("Tavra")));
    EXPECT_EQ (folder.getChildFile ("Maronel/Tavra/state-unreadable.xml").loadFileAsString(), "<Tavra><Windows theme=\"dark\">");
    EXPECT_TRUE (log.contains ("state-unreadable.xml")) << log.joined();

    // A second broken file does not overwrite the first one kept.
    writeState ("not xml");
    // getStateFile does the same repair as loadStateTree. The broken text overwrote the fresh
    // state, and the name used for the first kept file is taken, so this one gets a number.
    getStateFile();
    EXPECT_EQ (folder.getChildFile ("Maronel/Tavra/state-unreadable(2).xml").loadFileAsString(), "not xml");
}

TEST_F (StateFileTest, AFileTheProgramsCannotHaveWrittenIsUnreadableAndKeptAside)
{
    // Such text made JUCE's XML parser read past its end (AddressSanitizer) or loop for ever.
    const char withZero[] = "<Tavra><RemoteClients><RemoteClient name=\"iPad&#x2\0\x7f\" ipAddress=\"10.0.0.2\"/></RemoteClients></Tavra>";
    // The two bytes begin a UTF-8 sequence of three, and the quote stands where the third should
    // be.
    const char brokenUtf8[] = "<Tavra><RemoteClients><RemoteClient name=\"\xef\xbf\" ipAddress=\"10.0.0.2\"/></RemoteClients></Tavra>";
    const char brokenReference[] = "<Tavra><RemoteClients>&#x2";
    const char namedEntity[] = "<Tavra><RemoteClients>&<Tavra>;</RemoteClients></Tavra>";
    // The literal is split because two question marks followed by a closing angle bracket form a
    // trigraph, which would change the text wherever trigraphs are replaced.
    const char instruction[] = "<?xml version=\"1.0\"?><Tavra><w/^^<??????" ">??????mot\" accep";

    // One is subtracted from each size to leave out the terminating zero of the literal.
    for (const auto& bytes : { juce::MemoryBlock (withZero, sizeof (withZero) - 1), juce::MemoryBlock (brokenUtf8, sizeof (brokenUtf8) - 1),
                               juce::MemoryBlock (brokenReference, sizeof (brokenReference) - 1), juce::MemoryBlock (namedEntity, sizeof (namedEntity) - 1),
                               juce::MemoryBlock (instruction, sizeof (instruction) - 1) })
    {
        ASSERT_TRUE (stateFile().getParentDirectory().createDirectory().wasOk());
        // Raw bytes are written, since a juce::String could carry neither the zero nor the broken
        // UTF-8.
        ASSERT_TRUE (stateFile().replaceWithData (bytes.getData(), bytes.getSize()));
        // The read has to come first, while the bad file is still in place. loadStateTree then
        // puts an empty state there, which the next round overwrites.
        EXPECT_EQ (readRemoteClients (stateFile()).getNumChildren(), 0);
        EXPECT_TRUE (loadStateTree().isEquivalentTo (juce::ValueTree ("Tavra")));
    }

    EXPECT_TRUE (keptAside().existsAsFile());
}

TEST_F (StateFileTest, AnEmptyFileIsReplacedByAnEmptyStateWithoutKeepingIt)
{
    writeState ({});
    EXPECT_TRUE (loadStateTree().isEquivalentTo (juce::ValueTree ("Tavra")));
    // A single file means that nothing was kept aside: an empty file holds nothing worth keeping.
    EXPECT_EQ (stateFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (StateFileTest, SavingASectionTwiceLeavesOneSectionWithTheSecondContents)
{
    ASSERT_TRUE (saveStateSection (juce::ValueTree ("Windows", { { "theme", "dark" } }, { juce::ValueTree ("Main", { { "x", 1 } }) })));
    // A save replaces the section instead of merging into it, so the theme and the Main child of
    // the first save are gone.
    ASSERT_TRUE (saveStateSection (juce::ValueTree ("Windows", { { "width", 800 } })));

    const auto state = loadStateTree();
    ASSERT_EQ (state.getNumChildren(), 1);
    EXPECT_TRUE (state.getChild (0).isEquivalentTo (juce::ValueTree ("Windows", { { "width", 800 } })));
}

TEST_F (StateFileTest, ANewSectionIsAppendedAfterTheOthersWhichSurvive)
{
    writeState ("<?xml version=\"1.0\"?><Tavra><RemoteClients><RemoteClient name=\"Device\" ipAddress=\"10.0.0.2\" accepted=\"1\"/></RemoteClients></Tavra>");
    // The file is read, extended and written back, so the section it already held has to come
    // through with its children.
    ASSERT_TRUE (saveStateSection (juce::ValueTree ("AlertSuppression", {}, { juce::ValueTree ("Alert", { { "Name", "a" }, { "Value", 1 } }) })));

    const auto state = loadStateTree();
    ASSERT_EQ (state.getNumChildren(), 2);
    EXPECT_EQ (state.getChild (0).getType().toString(), "RemoteClients");
    EXPECT_EQ (state.getChild (0).getChild (0)["ipAddress"].toString(), "10.0.0.2");
    EXPECT_EQ (state.getChild (1).getType().toString(), "AlertSuppression");
}

TEST_F (StateFileTest, EveryLineOfTheWrittenFileEndsInCrLf)
{
    // The line feed inside the attribute must not reach the file as a bare one, and the children
    // make the output span several lines.
    ASSERT_TRUE (saveStateSection (juce::ValueTree ("Windows", { { "note", "two\nlines" } }, { juce::ValueTree ("Main"), juce::ValueTree ("Mixer") })));

    const auto text = stateText();
    EXPECT_GT (text.length(), 0);
    EXPECT_TRUE (text.endsWith ("\r\n"));
    // Once each CR LF pair is taken out, a CR or LF that remains had no partner.
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n")) << text;
}

TEST_F (StateFileTest, AnInvalidSectionWritesNothing)
{
    writeState ("<Tavra><Windows/></Tavra>");

    // An invalid tree has no type, so there is no section it could replace.
    EXPECT_FALSE (saveStateSection (juce::ValueTree()));
    EXPECT_EQ (stateText(), "<Tavra><Windows/></Tavra>");
}

TEST_F (StateFileTest, SavingIntoAFileThatCannotBeParsedNeverEmptiesIt)
{
    writeState ("<Tavra><Windows");
    LogLines log;

    // This overload takes the path and does not move the file aside. Saving would mean starting
    // from an empty tree and losing what the user might still rescue, so it refuses and logs.
    EXPECT_FALSE (saveStateSection (stateFile(), juce::ValueTree ("Windows")));
    EXPECT_EQ (stateText(), "<Tavra><Windows");
    EXPECT_TRUE (log.contains ("not saved"));
}

TEST_F (StateFileTest, SavesReplaceTheFileSoAReaderOfTheOldOneSeesItWhole)
{
    ASSERT_TRUE (saveStateSection (juce::ValueTree ("Windows", { { "theme", "dark" } })));
    const auto before = stateText();
    // Opened before the second save but read only after it. On POSIX an open stream stays with the
    // old file when another is renamed over its path, whereas writing in place would show it new
    // or partial contents.
    std::ifstream reader (stateFile().getFullPathName().toStdString(), std::ios::binary);
    ASSERT_TRUE (reader.is_open());

    ASSERT_TRUE (saveStateSection (juce::ValueTree ("Windows", { { "theme", "light" } })));

    const std::string whatTheReaderSees { std::istreambuf_iterator<char> (reader), {} };
    EXPECT_EQ (juce::String (whatTheReaderSees), before);
    EXPECT_TRUE (stateText().contains ("light"));
    EXPECT_EQ (stateFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (StateFileTest, RemoteClientsAreAnEmptySectionWhenTheFileHasNoneAndReadingWritesNothing)
{
    // Creates the empty state first, so that a later change to the text could only come from the
    // read.
    getStateFile();
    const auto before = stateText();

    const auto clients = getRemoteClients();
    EXPECT_TRUE (clients.isEquivalentTo (juce::ValueTree ("RemoteClients")));
    EXPECT_EQ (stateText(), before);
}

TEST_F (StateFileTest, RemovingAListedClientRemovesOnlyTheFirstWithThatAddress)
{
    // The same address appears twice with opposite decisions, so the entry that is left shows
    // which of them was removed.
    ASSERT_TRUE (saveStateSection (juce::ValueTree ("RemoteClients", {}, { client ("10.0.0.2", true), client ("10.0.0.3", false), client ("10.0.0.2", false) })));

    EXPECT_TRUE (removeRemoteClient ("10.0.0.2"));

    const auto clients = getRemoteClients();
    ASSERT_EQ (clients.getNumChildren(), 2);
    EXPECT_EQ (clients.getChild (0)["ipAddress"].toString(), "10.0.0.3");
    EXPECT_EQ (clients.getChild (1)["ipAddress"].toString(), "10.0.0.2");
    // The accepted entry came first and was removed, so the blocked one remains.
    EXPECT_FALSE ((bool) clients.getChild (1)["accepted"]);
}

TEST_F (StateFileTest, RemovingAnUnlistedClientReturnsFalseAndLeavesAnEmptySection)
{
    ASSERT_TRUE (saveStateSection (juce::ValueTree ("Windows")));

    EXPECT_FALSE (removeRemoteClient ("10.0.0.9"));

    const auto state = loadStateTree();
    ASSERT_EQ (state.getNumChildren(), 2);
    // Although nothing was removed, the file now has an empty RemoteClients section behind
    // Windows. The overload that takes a file leaves the file untouched in this case.
    EXPECT_TRUE (state.getChild (1).isEquivalentTo (juce::ValueTree ("RemoteClients")));
}

TEST_F (StateFileTest, AFileAnOlderVersionLetPassTheLimitKeepsItsRemoteClientDecisions)
{
    const auto old = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Tavra><Windows theme=\"dark\"/><RemoteClients>"
                     "<RemoteClient name=\"" + hugeName + "\" ipAddress=\"10.0.0.5\" accepted=\"1\" connected=\"1\"/>"
                     "<RemoteClient name=\"Blocked\" ipAddress=\"10.0.0.6\" accepted=\"0\"/>"
                     "<RemoteClient name=\"No address\" accepted=\"1\"/>"
                     "</RemoteClients></Tavra>\r\n";
    // Written directly, because saveStateSection would refuse a state of this size.
    writeState (old);
    ASSERT_GT (stateFile().getSize(), stateFile::maxSize);
    LogLines log;

    // The one call does all the work checked below: it reads the oversized file, keeps it aside,
    // writes a small one and returns the decisions.
    const auto clients = getRemoteClients();

    // Two of the three entries remain; the one without an address names no client that could be
    // recognised.
    ASSERT_EQ (clients.getNumChildren(), 2) << clients.toXmlString();
    EXPECT_TRUE (clients.getChild (0).isEquivalentTo (juce::ValueTree ("RemoteClient", { { "name", maronel::network::cleanPeerName (hugeName) },
                                                                                          { "ipAddress", "10.0.0.5" },
                                                                                          { "accepted", true } })));
    EXPECT_TRUE (clients.getChild (1).isEquivalentTo (juce::ValueTree ("RemoteClient", { { "name", "Blocked" },
                                                                                          { "ipAddress", "10.0.0.6" },
                                                                                          { "accepted", false } })));
    EXPECT_FALSE (loadStateTree().getChildWithName ("Windows").isValid()) << "only the decisions are taken over";
    // Even the cleaned name is short, or the new file could not be this small.
    EXPECT_LT (stateFile().getSize(), 4096);
    EXPECT_EQ (keptAside().loadFileAsString(), old) << "the big file is kept for the user";
    EXPECT_TRUE (log.contains ("state-unreadable.xml")) << log.joined();
    EXPECT_TRUE (log.contains ("2 remote-client decisions were kept")) << log.joined();
}

TEST_F (StateFileTest, AFileBeyondTheReadingCeilingIsKeptAsideUnreadAndAnEmptyStateStarted)
{
    writeState ("<Tavra>");
    // The file is grown to one byte past the ceiling. The added part is zeros, and a file that may
    // not be read needs no sensible contents.
    std::filesystem::resize_file (stateFile().getFullPathName().toStdString(), (std::uintmax_t) stateFile::maxReadableSize + 1);

    EXPECT_TRUE (loadStateTree().isEquivalentTo (juce::ValueTree ("Tavra")));
    // The full size shows that the file was moved or copied whole and not cut at the ceiling.
    EXPECT_EQ (keptAside().getSize(), stateFile::maxReadableSize + 1);
}

TEST_F (StateFileTest, ASaveThatWouldPassTheLimitIsRefusedWithALogLineAndLeavesTheOldFile)
{
    ASSERT_TRUE (saveStateSection (juce::ValueTree ("RemoteClients", {},
        { juce::ValueTree ("RemoteClient", { { "name", "Studio" }, { "ipAddress", "10.0.0.5" }, { "accepted", true } }) })));
    const auto before = stateFile().loadFileAsString();
    LogLines log;

    // The section to save is too large, not the file on disk, so the file must stay in use and not
    // be set aside.
    EXPECT_FALSE (saveStateSection (juce::ValueTree ("Windows", { { "title", hugeName } })));

    EXPECT_EQ (stateFile().loadFileAsString(), before);
    // Counts temporary files as well as kept ones, so a refused save has to clean up after itself.
    EXPECT_EQ (numFilesInStateFolder(), 1) << "no partial or temporary file is left";
    EXPECT_TRUE (log.contains ("would pass its limit")) << log.joined().substring (0, 500);
    EXPECT_EQ (getRemoteClients().getNumChildren(), 1);
}

TEST_F (StateFileTest, AStateJustUnderTheLimitIsStillSavedAndRead)
{
    // Leaves 1000 bytes for the markup around the title, which is pure ASCII and so takes one byte
    // a character.
    const auto padding = juce::String::repeatedString ("p", (int) stateFile::maxSize - 1000);

    ASSERT_TRUE (saveStateSection (juce::ValueTree ("Windows", { { "title", padding } })));

    EXPECT_LE (stateFile().getSize(), stateFile::maxSize);
    EXPECT_EQ (loadStateTree().getChildWithName ("Windows")["title"].toString(), padding);
}

// Another user of the machine reads neither the accepted and blocked machines nor their names: the file
// is the user's alone, also where an earlier version left it and its folder open to all.
TEST_F (StateFileTest, TheStateFileIsTheUsersAloneInAFolderOfTheUsersAlone)
{
    writeState ("<Tavra/>");
    // The rights are set explicitly, as those of a newly written file depend on the umask of
    // whoever runs the tests.
    ASSERT_EQ (::chmod (stateFile().getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (::chmod (stateFile().getParentDirectory().getFullPathName().toRawUTF8(), 0755), 0);

    juce::ValueTree clients ("RemoteClients");
    clients.appendChild (client ("192.0.2.5", true), nullptr);
    // The save has to tighten both: the file from 0644 to 0600 and the folder from 0755 to 0700.
    ASSERT_TRUE (saveStateSection (clients));

    // The keyword struct is needed because stat is also the name of the function called below.
    struct stat file {}, folderInfo {};
    ASSERT_EQ (::stat (stateFile().getFullPathName().toRawUTF8(), &file), 0);
    ASSERT_EQ (::stat (stateFile().getParentDirectory().getFullPathName().toRawUTF8(), &folderInfo), 0);
    // The mask drops the file type bits and leaves the permission bits of owner, group and others.
    EXPECT_EQ (file.st_mode & 0777, 0600u);
    EXPECT_EQ (folderInfo.st_mode & 0777, 0700u);
}

// A FIFO planted as the state file would hold a reader until someone writes to it: it is never opened
// so, and gives way to a fresh state as an empty file does.
TEST_F (StateFileTest, AFifoInPlaceOfTheStateFileGivesWayToAFreshStateWithoutWaiting)
{
    ASSERT_TRUE (stateFile().getParentDirectory().createDirectory().wasOk());
    // mkfifo fails if the path exists, so this relies on the fresh folder each test gets.
    ASSERT_EQ (::mkfifo (stateFile().getFullPathName().toRawUTF8(), 0600), 0);

    // A writer for the FIFO only if the reader got stuck opening it, so that the test ends either way.
    std::atomic<bool> done { false }, stuck { false };
    // From here to the join there must be no ASSERT: leaving the test with the thread still
    // joinable would end the whole program.
    std::thread watchdog ([&]
    {
        // May return with the flag still unset, which is why it is checked again before the reader
        // is taken to be stuck.
        tavra::test::waitUntil ([&] { return done.load(); });

        if (! done)
        {
            stuck = true;

            // Opening for writing frees a reader that waits in open, and closing at once gives it
            // the end of the file. O_NONBLOCK makes the open fail instead of waiting when no
            // reader is there.
            if (const auto fd = ::open (stateFile().getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close (fd);
        }
    });

    const auto state = loadStateTree();
    done = true;
    // Joined before stuck is read, so the watchdog has finished with it and with the file.
    watchdog.join();

    EXPECT_FALSE (stuck) << "the reader waited in opening the FIFO";
    EXPECT_TRUE (state.isEquivalentTo (juce::ValueTree ("Tavra")));
    EXPECT_TRUE (stateFile().existsAsFile() && ! stateFile().isSymbolicLink());
    EXPECT_EQ (stateText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Tavra/>\r\n");
}
