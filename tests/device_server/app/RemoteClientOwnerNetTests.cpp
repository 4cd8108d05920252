#include "device_server/app/RemoteClientApproval.h"

#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/network/OtherUserConnection.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using maronel::network::CONNECTION_ACCEPTED;
using maronel::network::CONNECTION_PENDING;

// A second account on the machine reaches the server over loopback as this user's programs do; its
// peer socket belongs to that account, and that is what decides, not the address.
TEST (RemoteClientOwner, AnotherUsersClientOnLoopbackIsAskedAboutAndThisUsersIsLetIn)
{
    // Connecting as another account takes root rights, so the test is skipped, not failed, where
    // they are lacking.
    if (! tavra::test::OtherUserConnection::canChangeUser())
        GTEST_SKIP() << "changing user needs root";

    tavra::test::TemporaryFolder folder;
    tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };

    juce::StringArray asked;
    // The answer callback is dropped, so the other user's question stays unanswered; this test
    // looks at the immediate outcome and at who was asked about.
    RemoteClientApproval approval { [] (const juce::String&, bool) {},
                                    [&] (const juce::String& address, RemoteClientApproval::AnswerCallback) { asked.add (address); } };

    juce::StreamingSocket listener;
    // Port 0 lets the system pick a free port, which the clients then read from getBoundPort().
    ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));

    juce::StreamingSocket own;
    ASSERT_TRUE (own.connect ("127.0.0.1", listener.getBoundPort(), 5000));
    // The client connects before this accept on the same thread; the listening socket queues the
    // connection until it is taken.
    std::unique_ptr<juce::StreamingSocket> fromOwn (listener.waitForNextConnection());
    ASSERT_NE (fromOwn, nullptr);
    EXPECT_EQ (approval.handleConnectionRequest (fromOwn.get()), CONNECTION_ACCEPTED);
    // Checked before the other user connects, so an entry in asked could only come from this
    // user's own client.
    EXPECT_TRUE (asked.isEmpty());

    tavra::test::OtherUserConnection other (listener.getBoundPort());
    ASSERT_TRUE (other.isConnected());
    std::unique_ptr<juce::StreamingSocket> fromOther (listener.waitForNextConnection());
    ASSERT_NE (fromOther, nullptr);
    EXPECT_EQ (approval.handleConnectionRequest (fromOther.get()), CONNECTION_PENDING);
    EXPECT_EQ (asked, juce::StringArray ("local user 65534")) << "asked about by its user, not its address";
}

// Accepting one account's loopback client lets in that account's later clients, and nobody else's: the
// decision is remembered for the user that owns the client's socket, not for 127.0.0.1.
TEST (RemoteClientOwner, AnAcceptedUserOnLoopbackLetsInOnlyThatUsersLaterClients)
{
    if (! tavra::test::OtherUserConnection::canChangeUser())
        GTEST_SKIP() << "changing user needs root";

    tavra::test::TemporaryFolder folder;
    tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };

    juce::StringArray asked;
    std::vector<RemoteClientApproval::AnswerCallback> answers;
    juce::StringArray resolved;
    // Held by pointer so that it can be destroyed and built again below, as on a restart of the
    // server.
    auto approval = std::make_unique<RemoteClientApproval> (
        [&] (const juce::String& peer, bool accept) { resolved.add (peer + (accept ? " in" : " out")); },
        [&] (const juce::String& peer, RemoteClientApproval::AnswerCallback answer)
        {
            asked.add (peer);
            answers.push_back (std::move (answer));
        });

    juce::StreamingSocket listener;
    ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));

    // Returns both ends together so that the client's end stays open while the server's is
    // examined. Each connection is taken before the next is made, which ties the accepted socket
    // to the given user. It uses EXPECT because gtest's ASSERT macros return without a value and
    // this lambda returns one.
    const auto acceptFrom = [&] (uid_t user)
    {
        auto connection = std::make_unique<tavra::test::OtherUserConnection> (listener.getBoundPort(), user);
        EXPECT_TRUE (connection->isConnected());
        std::unique_ptr<juce::StreamingSocket> socket (listener.waitForNextConnection());
        EXPECT_NE (socket, nullptr);
        return std::make_pair (std::move (connection), std::move (socket));
    };

    auto first = acceptFrom (tavra::test::OtherUserConnection::nobody);
    ASSERT_EQ (approval->handleConnectionRequest (first.second.get()), CONNECTION_PENDING);
    answers.back() (RemoteClientApproval::accept);
    // The answer takes effect through the message loop; wait for it before the same user connects
    // again.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return resolved.size() == 1; }));

    auto again = acceptFrom (tavra::test::OtherUserConnection::nobody);
    EXPECT_EQ (approval->handleConnectionRequest (again.second.get()), CONNECTION_ACCEPTED);

    auto other = acceptFrom (tavra::test::OtherUserConnection::anotherUser);
    EXPECT_EQ (approval->handleConnectionRequest (other.second.get()), CONNECTION_PENDING) << "another user is asked about";
    // Two entries for three connections: the second client of user 65534 was let in without a
    // question.
    EXPECT_EQ (asked, juce::StringArray ({ "local user 65534", "local user 65533" }));

    // The decision outlives the server: it is in the state file, by user.
    approval.reset();
    // The old object is already gone, so nothing kept in memory can help. These callbacks do
    // nothing, and a decision missing from the file would show as pending below.
    approval = std::make_unique<RemoteClientApproval> ([] (const juce::String&, bool) {}, [] (const juce::String&, RemoteClientApproval::AnswerCallback) {});
    auto later = acceptFrom (tavra::test::OtherUserConnection::nobody);
    EXPECT_EQ (approval->handleConnectionRequest (later.second.get()), CONNECTION_ACCEPTED);
}
