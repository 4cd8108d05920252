/*
 * Feeds oversized names with line breaks to the stored client list and checks both the file's size
 * and the decisions in it. One test sets such a name through the list; the other puts it into the
 * file directly and then triggers a save. In both the name must be shortened while accept and
 * block stay as they were.
 */
#include "device_server/app/RemoteClientList.h"

#include "shared/model/state/StateFile.h"
#include "shared/network/messages/ReceivedText.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    struct RemoteClientNameTest : public ::testing::Test
    {
        // Spelled out instead of asked for, so the tests also pin where the file lies below the
        // configuration folder.
        juce::File stateFile() const    { return folder.getChildFile ("Maronel/Tavra/state.xml"); }

        // Must precede configHome, which takes its path.
        tavra::test::TemporaryFolder folder;
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
    };

    // About 5.2 million characters, over a thousand times the 4096 bytes the file may take.
    const juce::String hugeName = "Mac\nIP Address: 10.0.0.1" + juce::String::repeatedString ("z", 5 * 1024 * 1024);
}

TEST_F (RemoteClientNameTest, AnAcceptedClientWithAFiveMegabyteNameKeepsTheFileSmallAndItsDecision)
{
    RemoteClientList::storeRemoteClient ("10.0.0.5", false);
    RemoteClientList::storeRemoteClient ("10.0.0.6", true);
    RemoteClientList::setRemoteClientProperty ("10.0.0.6", "name", hugeName);

    EXPECT_LT (stateFile().getSize(), 4096);
    EXPECT_EQ (shared::getRemoteClients().getChild (1)["name"].toString(), maronel::network::cleanPeerName (hugeName));

    // The next start still knows both decisions.
    EXPECT_EQ (RemoteClientList::lookUpRemoteClient ("10.0.0.5"), RemoteClientList::blocked);
    EXPECT_EQ (RemoteClientList::lookUpRemoteClient ("10.0.0.6"), RemoteClientList::accepted);
}

TEST_F (RemoteClientNameTest, ALongNameAnOlderVersionStoredIsCutAtTheNextSave)
{
    shared::getStateFile();
    // Saves the section directly, so the long name reaches the file uncut; the size check below
    // confirms that.
    ASSERT_TRUE (shared::saveStateSection (juce::ValueTree ("RemoteClients", {},
        { juce::ValueTree ("RemoteClient", { { "name", "Old\r\nname" + juce::String::repeatedString ("o", 1024 * 1024) },
                                             { "ipAddress", "10.0.0.7" }, { "accepted", true } }) })));
    ASSERT_GT (stateFile().getSize(), 1024 * 1024);

    // Storing a different address is enough: the save also shortens the old entry, which was not
    // touched itself.
    RemoteClientList::storeRemoteClient ("10.0.0.8", false);

    EXPECT_LT (stateFile().getSize(), 4096);
    // "\r\n" becomes one space, so "Old name" takes 8 characters and 56 of the following letters
    // remain, 64 in all.
    EXPECT_EQ (shared::getRemoteClients().getChild (0)["name"].toString(), "Old name" + juce::String::repeatedString ("o", 56));
    EXPECT_EQ (RemoteClientList::lookUpRemoteClient ("10.0.0.7"), RemoteClientList::accepted);
    EXPECT_EQ (RemoteClientList::lookUpRemoteClient ("10.0.0.8"), RemoteClientList::blocked);
}
