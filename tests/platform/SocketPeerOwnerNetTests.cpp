#include "platform/SocketPeerOwner.h"
#include "tests/support/network/OtherUserConnection.h"

#include <gtest/gtest.h>

#include <memory>

using tavra::platform::SocketPeerOwner;
using tavra::platform::getSocketPeerOwner;

// The owner comes from the system's table of sockets, not from anything the peer says.
TEST (SocketPeerOwner, TellsThisUsersPeerFromAnotherUsersOnLoopback)
{
    if (! tavra::test::OtherUserConnection::canChangeUser())
        GTEST_SKIP() << "changing user needs root";

    juce::StreamingSocket listener;
    ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));

    tavra::test::OtherUserConnection other (listener.getBoundPort());
    ASSERT_TRUE (other.isConnected());
    std::unique_ptr<juce::StreamingSocket> fromOther (listener.waitForNextConnection());
    ASSERT_NE (fromOther, nullptr);
    EXPECT_EQ (getSocketPeerOwner (*fromOther), SocketPeerOwner::otherUser);

    juce::StreamingSocket own;
    ASSERT_TRUE (own.connect ("127.0.0.1", listener.getBoundPort(), 5000));
    std::unique_ptr<juce::StreamingSocket> fromOwn (listener.waitForNextConnection());
    ASSERT_NE (fromOwn, nullptr);
    EXPECT_EQ (getSocketPeerOwner (*fromOwn), SocketPeerOwner::thisUser);
    EXPECT_EQ (getSocketPeerOwner (own), SocketPeerOwner::thisUser);

    own.close();
    fromOwn->close();
    EXPECT_EQ (getSocketPeerOwner (*fromOwn), SocketPeerOwner::unknown);
    EXPECT_EQ (getSocketPeerOwner (juce::StreamingSocket()), SocketPeerOwner::unknown);
}
