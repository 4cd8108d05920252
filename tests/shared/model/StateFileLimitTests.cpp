/*
 * Tests the size limits of the state file that holds window settings and remote-client decisions.
 * A file above maxSize but within maxReadableSize is still read for its decisions, one above
 * maxReadableSize is only moved aside, and a save that would exceed maxSize is refused. Each test
 * gets its own temporary folder, which XDG_CONFIG_HOME points to, so the calls without a path find
 * the file there.
 */
#include "shared/model/state/StateFile.h"

#include "shared/network/messages/ReceivedText.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace shared;
using tavra::test::LogLines;

namespace
{
    class StateFileLimitTest : public ::testing::Test
    {
    protected:
        juce::File stateFile() const            { return folder.getChildFile ("Maronel/Tavra/state.xml"); }
        juce::File keptAside() const            { return folder.getChildFile ("Maronel/Tavra/state-unreadable.xml"); }

        // A failed ASSERT leaves only this helper, not the test that called it.
        void writeState (const juce::String& text)
        {
            ASSERT_TRUE (stateFile().getParentDirectory().createDirectory().wasOk());
            // The null line ending writes the text as it is. By default JUCE would turn line feeds
            // into CR LF, and comparisons with the original text would fail.
            ASSERT_TRUE (stateFile().replaceWithText (text, false, false, nullptr));
        }

        int numFilesInStateFolder() const       { return stateFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles); }

        // The folder must stay above the variable: members are built in this order, and the
        // variable's value is the folder's path.
        tavra::test::TemporaryFolder folder;
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
    };

    // Over 5 MiB, which alone takes a file past maxSize, and with a line feed inside so that
    // cleanPeerName has something to change.
    const juce::String hugeName = "Mac\nIP Address: 10.0.0.1" + juce::String::repeatedString ("z", 5 * 1024 * 1024);
}

TEST_F (StateFileLimitTest, AFileAnOlderVersionLetPassTheLimitKeepsItsRemoteClientDecisions)
{
    const auto old = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Tavra><Windows theme=\"dark\"/><RemoteClients>"
                     "<RemoteClient name=\"" + hugeName + "\" ipAddress=\"10.0.0.5\" accepted=\"1\" connected=\"1\"/>"
                     "<RemoteClient name=\"Blocked\" ipAddress=\"10.0.0.6\" accepted=\"0\"/>"
                     "<RemoteClient name=\"No address\" accepted=\"1\"/>"
                     "</RemoteClients></Tavra>\r\n";
    writeState (old);
    ASSERT_GT (stateFile().getSize(), stateFile::maxSize);
    LogLines log;

    const auto clients = getRemoteClients();

    // The entry without an address is left out, since a decision can only be matched to a client
    // by its address.
    ASSERT_EQ (clients.getNumChildren(), 2) << clients.toXmlString();
    // The name comes back cleaned, and the connected attribute is gone: only name, address and
    // decision are carried over.
    EXPECT_TRUE (clients.getChild (0).isEquivalentTo (juce::ValueTree ("RemoteClient", { { "name", maronel::network::cleanPeerName (hugeName) },
                                                                                          { "ipAddress", "10.0.0.5" },
                                                                                          { "accepted", true } })));
    EXPECT_TRUE (clients.getChild (1).isEquivalentTo (juce::ValueTree ("RemoteClient", { { "name", "Blocked" },
                                                                                          { "ipAddress", "10.0.0.6" },
                                                                                          { "accepted", false } })));
    EXPECT_FALSE (loadStateTree().getChildWithName ("Windows").isValid()) << "only the decisions are taken over";
    EXPECT_LT (stateFile().getSize(), 4096);
    EXPECT_EQ (keptAside().loadFileAsString(), old) << "the big file is kept for the user";
    EXPECT_TRUE (log.contains ("state-unreadable.xml")) << log.joined();
    EXPECT_TRUE (log.contains ("2 remote-client decisions were kept")) << log.joined();
}

TEST_F (StateFileLimitTest, AFileBeyondTheReadingCeilingIsKeptAsideUnreadAndAnEmptyStateStarted)
{
    writeState ("<Tavra>");
    // Growing the file fills it with zeros, so a file one byte over the ceiling is made without
    // building its text in memory.
    std::filesystem::resize_file (stateFile().getFullPathName().toStdString(), (std::uintmax_t) stateFile::maxReadableSize + 1);

    EXPECT_TRUE (loadStateTree().isEquivalentTo (juce::ValueTree ("Tavra")));
    EXPECT_EQ (keptAside().getSize(), stateFile::maxReadableSize + 1);
}

TEST_F (StateFileLimitTest, ASaveThatWouldPassTheLimitIsRefusedWithALogLineAndLeavesTheOldFile)
{
    // A small valid file comes first, so that the refused save has something it could damage.
    ASSERT_TRUE (saveStateSection (juce::ValueTree ("RemoteClients", {},
        { juce::ValueTree ("RemoteClient", { { "name", "Studio" }, { "ipAddress", "10.0.0.5" }, { "accepted", true } }) })));
    const auto before = stateFile().loadFileAsString();
    LogLines log;

    EXPECT_FALSE (saveStateSection (juce::ValueTree ("Windows", { { "title", hugeName } })));

    EXPECT_EQ (stateFile().loadFileAsString(), before);
    EXPECT_EQ (numFilesInStateFolder(), 1) << "no partial or temporary file is left";
    EXPECT_TRUE (log.contains ("would pass its limit")) << log.joined().substring (0, 500);
    // The refused section must not harm the other one: the client saved before is still listed.
    EXPECT_EQ (getRemoteClients().getNumChildren(), 1);
}

TEST_F (StateFileLimitTest, AStateJustUnderTheLimitIsStillSavedAndRead)
{
    // The letter takes one byte in UTF-8 and needs no escaping, so the 1000 bytes left over are
    // for the XML declaration, the tags and the attribute name.
    const auto padding = juce::String::repeatedString ("p", (int) stateFile::maxSize - 1000);

    ASSERT_TRUE (saveStateSection (juce::ValueTree ("Windows", { { "title", padding } })));

    EXPECT_LE (stateFile().getSize(), stateFile::maxSize);
    EXPECT_EQ (loadStateTree().getChildWithName ("Windows")["title"].toString(), padding);
}
