/*
 * Tests reading and removing remote clients in a state file that another process may be rewriting
 * at the same moment. readRemoteClients only looks: it returns an invalid tree when there is
 * nothing readable and leaves the disk alone. The removing functions that take a file write only
 * when they find the entry in a file that parses. The tests therefore compare text, modification
 * time and number of files before and after each call.
 */
#include "shared/model/state/StateFile.h"

#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace shared;

namespace
{
    // The remotes list polls the file while the device server rewrites it: what it reads must never write.
    class RemoteClientsFileTest : public ::testing::Test
    {
    protected:
        juce::File stateFile() const   { return folder.getChildFile ("Maronel/Tavra/state.xml"); }
        int numFilesInStateFolder() const
        {
            return stateFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles);
        }

        void writeState (const juce::String& text)
        {
            ASSERT_TRUE (stateFile().getParentDirectory().createDirectory().wasOk());
            // The null line ending keeps the text unchanged, so it can be compared with what the
            // file holds afterwards.
            ASSERT_TRUE (stateFile().replaceWithText (text, false, false, nullptr));
        }

        // Declared before the variable, whose value is this folder's path.
        tavra::test::TemporaryFolder folder;
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
    };

    // Windows, the note and the connected attribute are there to be lost: a removal that rebuilt
    // the file from the fields it knows would drop them.
    const juce::String threeClients =
        "<Tavra><Windows theme=\"dark\"/>"
        "<RemoteClients note=\"kept\">"
        "<RemoteClient name=\"iPad A\" ipAddress=\"10.0.0.1\" accepted=\"1\" connected=\"1\"/>"
        "<RemoteClient name=\"iPad B\" ipAddress=\"10.0.0.2\" accepted=\"0\"/>"
        "<RemoteClient name=\"iPad C\" ipAddress=\"10.0.0.3\" accepted=\"1\"/>"
        "</RemoteClients></Tavra>";
}

TEST_F (RemoteClientsFileTest, ReadingNeverCreatesRepairsOrRewritesTheFile)
{
    EXPECT_EQ (getStateFileLocation(), stateFile());

    // Asked before anything is written, so neither the file nor its folder exists yet.
    EXPECT_FALSE (readRemoteClients().isValid());
    EXPECT_FALSE (stateFile().exists()) << "a missing file stays missing";

    struct Case { const char* what; juce::String text; bool valid; int clients; };
    // An invalid tree means the file could not be read, and a valid one without children means
    // that it lists no clients. A reader that polls can so keep its last list while the file is
    // half written, instead of showing an empty one.
    const std::vector<Case> cases {
        { "half written", "<Tavra><RemoteClients><RemoteClient name=\"iPad", false, 0 },
        { "not XML", "garbage", false, 0 },
        { "without the section", "<Tavra><Windows/></Tavra>", true, 0 },
        { "with three clients", threeClients, true, 3 }
    };

    for (const auto& c : cases)
    {
        writeState (c.text);
        // The time is compared besides the text, since a rewrite with the same contents would
        // leave the text equal.
        const auto modified = stateFile().getLastModificationTime();

        const auto section = readRemoteClients();
        EXPECT_EQ (section.isValid(), c.valid) << c.what;
        EXPECT_EQ (section.getNumChildren(), c.clients) << c.what;

        EXPECT_EQ (stateFile().loadFileAsString(), c.text) << c.what;
        EXPECT_EQ (stateFile().getLastModificationTime(), modified) << c.what;
        EXPECT_EQ (numFilesInStateFolder(), 1) << c.what << ": nothing kept aside or written beside it";
    }
}

TEST_F (RemoteClientsFileTest, RemovingAClientChangesOnlyThatEntryOfTheFile)
{
    writeState (threeClients);

    EXPECT_TRUE (removeRemoteClient (stateFile(), "10.0.0.2"));

    auto expected = juce::ValueTree::fromXml (threeClients);
    // This handle shares its node with expected, so removing the child here changes expected as
    // well.
    auto clients = expected.getChildWithName ("RemoteClients");
    clients.removeChild (clients.getChildWithProperty ("ipAddress", "10.0.0.2"), nullptr);

    // The trees are compared rather than the texts, because the rewrite may lay out the XML
    // differently.
    const auto written = loadStateTree (stateFile());
    EXPECT_TRUE (written.isEquivalentTo (expected)) << written.toXmlString();
    EXPECT_EQ (numFilesInStateFolder(), 1) << "the temporary file of the atomic rewrite is gone";
}

TEST_F (RemoteClientsFileTest, RemovingFromADamagedFileOrAnUnlistedClientWritesNothing)
{
    struct Case { const char* what; juce::String text; const char* address; };
    // The half-written text does contain the address. It must still be refused, as a rewrite from
    // what could be parsed would lose the rest of the file.
    const std::vector<Case> cases {
        { "half written", "<Tavra><RemoteClients><RemoteClient name=\"iPad\" ipAddress=\"10.0.0.2\"", "10.0.0.2" },
        { "not XML", "garbage", "10.0.0.2" },
        { "unlisted client", threeClients, "10.0.0.9" }
    };

    for (const auto& c : cases)
    {
        writeState (c.text);
        const auto modified = stateFile().getLastModificationTime();

        EXPECT_FALSE (removeRemoteClient (stateFile(), c.address)) << c.what;

        EXPECT_EQ (stateFile().loadFileAsString(), c.text) << c.what;
        EXPECT_EQ (stateFile().getLastModificationTime(), modified) << c.what;
        EXPECT_EQ (numFilesInStateFolder(), 1) << c.what;
    }

    // With no file at all the answer is also false, and none is created.
    stateFile().deleteFile();
    EXPECT_FALSE (removeRemoteClient (stateFile(), "10.0.0.2"));
    EXPECT_FALSE (stateFile().exists());
}

TEST_F (RemoteClientsFileTest, RemovingAnEntryLeavesAnotherEntryOfTheSameAddressAlone)
{
    // The same address twice: blocked first (the decision the server reads), approved later.
    const juce::String twice =
        "<Tavra><RemoteClients>"
        "<RemoteClient name=\"iPad B\" ipAddress=\"10.0.0.2\" accepted=\"0\"/>"
        "<RemoteClient name=\"iPad A\" ipAddress=\"10.0.0.1\" accepted=\"1\"/>"
        "<RemoteClient name=\"iPad B2\" ipAddress=\"10.0.0.2\" accepted=\"1\" connected=\"1\"/>"
        "</RemoteClients></Tavra>";
    writeState (twice);
    // The third entry is copied, so it stays as it was shown while the file changes underneath.
    const auto shown = readRemoteClients().getChild (2).createCopy();

    // Forgetting the approved entry keeps the client blocked.
    EXPECT_TRUE (removeRemoteClientEntry (stateFile(), shown));
    auto clients = readRemoteClients();
    ASSERT_EQ (clients.getNumChildren(), 2);
    EXPECT_EQ (clients.getChild (0)["name"].toString(), "iPad B");
    EXPECT_FALSE ((bool) clients.getChild (0)["accepted"]);

    // An entry the file no longer holds removes nothing.
    const auto modified = stateFile().getLastModificationTime();
    // The address is still listed by the blocked entry, but no entry equals the copy any more.
    EXPECT_FALSE (removeRemoteClientEntry (stateFile(), shown));
    EXPECT_EQ (stateFile().getLastModificationTime(), modified);
}
