#include "device_server/app/RemoteClientApproval.h"

#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/network/OtherUserConnection.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>

using maronel::network::CONNECTION_ACCEPTED;
using maronel::network::CONNECTION_PENDING;

// A second account on the machine reaches the server over loopback as this user's programs do; its
// peer socket belongs to that account, and that is what decides, not the address.
TEST (RemoteClientOwner, AnotherUsersClientOnLoopbackIsAskedAboutAndThisUsersIsLetIn)
{
    if (! tavra::test::OtherUserConnection::canChangeUser())
        GTEST_SKIP() << "changing user needs root";

    tavra::test::TemporaryFolder folder;
    tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };

    juce::StringArray asked;
    RemoteClientApproval approval { [] (const juce::String&, bool) {},
                                    [&] (const juce::String& address, RemoteClientApproval::AnswerCallback) { asked.add (address); } };

    juce::StreamingSocket listener;
    ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));

    juce::StreamingSocket own;
    ASSERT_TRUE (own.connect ("127.0.0.1", listener.getBoundPort(), 5000));
    std::unique_ptr<juce::StreamingSocket> fromOwn (listener.waitForNextConnection());
    ASSERT_NE (fromOwn, nullptr);
    EXPECT_EQ (approval.handleConnectionRequest (fromOwn.get()), CONNECTION_ACCEPTED);
    EXPECT_TRUE (asked.isEmpty());

    tavra::test::OtherUserConnection other (listener.getBoundPort());
    ASSERT_TRUE (other.isConnected());
    std::unique_ptr<juce::StreamingSocket> fromOther (listener.waitForNextConnection());
    ASSERT_NE (fromOther, nullptr);
    EXPECT_EQ (approval.handleConnectionRequest (fromOther.get()), CONNECTION_PENDING);
    EXPECT_EQ (asked, juce::StringArray ("127.0.0.1"));
}
