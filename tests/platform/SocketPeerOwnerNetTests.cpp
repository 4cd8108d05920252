/*
 * Asks the system who is at the other end of a loopback connection, whose socket listens on a
 * loopback port and whether a given process holds that socket. The answers are compared for
 * sockets of this process and of a process that runs as another user. Making that process needs
 * root: without it the first test is skipped from the start, the second after the part that needs
 * only this user.
 */
#include "platform/SocketPeerOwner.h"
#include "tests/support/network/OtherUserConnection.h"
#include "tests/support/network/OtherUserListener.h"

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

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
    // Accepted before the test's own connection is made, so there is no doubt which client this
    // socket belongs to.
    std::unique_ptr<juce::StreamingSocket> fromOther (listener.waitForNextConnection());
    ASSERT_NE (fromOther, nullptr);
    EXPECT_EQ (getSocketPeerOwner (*fromOther), SocketPeerOwner::otherUser);

    juce::StreamingSocket own;
    ASSERT_TRUE (own.connect ("127.0.0.1", listener.getBoundPort(), 5000));
    std::unique_ptr<juce::StreamingSocket> fromOwn (listener.waitForNextConnection());
    ASSERT_NE (fromOwn, nullptr);
    EXPECT_EQ (getSocketPeerOwner (*fromOwn), SocketPeerOwner::thisUser);
    // The same connection asked from its client end, where the peer is the accepted socket.
    EXPECT_EQ (getSocketPeerOwner (own), SocketPeerOwner::thisUser);

    own.close();
    fromOwn->close();
    // The answer is looked up at each call and not remembered: the same object said thisUser
    // before it was closed.
    EXPECT_EQ (getSocketPeerOwner (*fromOwn), SocketPeerOwner::unknown);
    EXPECT_EQ (getSocketPeerOwner (juce::StreamingSocket()), SocketPeerOwner::unknown);
}

// A record of where a server listens is worth only what the socket behind the port is: whose it is and
// which process holds it.
TEST (SocketPeerOwner, FindsWhoseSocketTakesConnectionsToALoopbackPortAndWhichProcessHoldsIt)
{
    using tavra::platform::doesProcessHoldSocket;
    using tavra::platform::findLoopbackListener;

    for (const auto* bindAddress : { "127.0.0.1", "" })
    {
        SCOPED_TRACE (bindAddress);
        juce::StreamingSocket listener;
        ASSERT_TRUE (listener.createListener (0, bindAddress));
        const auto port = listener.getBoundPort();

        // A connection to the port, beside its listener, answers another question.
        juce::StreamingSocket client;
        ASSERT_TRUE (client.connect ("127.0.0.1", port, 5000));
        std::unique_ptr<juce::StreamingSocket> accepted (listener.waitForNextConnection());

        const auto found = findLoopbackListener (port);
        ASSERT_TRUE (found.has_value());
        EXPECT_EQ (found->userId, (unsigned int) ::geteuid());
        // The inode links the two questions: the lookup by port names the socket, and this asks
        // whether the process has that very socket open.
        EXPECT_TRUE (doesProcessHoldSocket (::getpid(), found->inode));

        // Only the listener closes. The accepted socket stays open on the same local port, so a
        // lookup that took any socket with that port number would still find one.
        listener.close();
        EXPECT_FALSE (findLoopbackListener (port).has_value()) << "nothing listens there any more";
        EXPECT_FALSE (doesProcessHoldSocket (::getpid(), found->inode)) << "the socket is closed";
    }

    if (! tavra::test::OtherUserProcess::canChangeUser())
        GTEST_SKIP() << "changing user needs root";

    // The system picks a free port, and the inner block closes the socket again so that the other
    // user's process can listen on that number.
    int port = 0;
    {
        juce::StreamingSocket given;
        ASSERT_TRUE (given.createListener (0, "127.0.0.1"));
        port = given.getBoundPort();
    }

    tavra::test::OtherUserListener other (port);
    ASSERT_TRUE (other.isListening());
    const auto found = findLoopbackListener (port);
    ASSERT_TRUE (found.has_value());
    EXPECT_EQ (found->userId, tavra::test::OtherUserProcess::nobody);
    // The inode is that of the socket just found on the other process's port, so the false is not
    // due to a mistaken inode.
    EXPECT_FALSE (doesProcessHoldSocket (other.getProcessId(), found->inode)) << "another user's process is never looked into";
}
