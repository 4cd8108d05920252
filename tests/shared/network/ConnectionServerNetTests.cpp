/*
 * Runs real listeners, mostly with loopback peers, and checks how an incoming socket becomes a
 * connection, waits for approval or is refused. A node ties together a connection list, a listener
 * and the ids its callbacks saw; an approval callback may decide about each socket it is asked
 * about. Tests connect plain sockets, write framed blocks and pump the message loop until the
 * expected state shows. A waiting socket leaves the pending count when its address is resolved,
 * its peer closes or the listener goes. Tests that need a second machine or another user are
 * skipped where there is none.
 */
#include "shared/network/tcp/ConnectionServer.h"

#include "tests/support/network/TcpTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/network/OtherUserListener.h"
#include "tests/support/network/RemoteMachine.h"

#include "shared/network/tcp/PeerLocation.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace maronel::network;
using namespace tavra::test;

namespace
{
    /** The connection list of a node whose connections all deliver into one recording dispatcher. */
    class RecordingManager : public ConnectionManager
    {
    public:
        void configureConnection (Connection& connection) override   { connection.setDispatcher (&dispatcher); }

        // Shared by the node's connections, so its size counts messages across them and
        // connectionId tells whose each one is.
        RecordingDispatcher dispatcher;
    };

    /** A listening node: its connection list, its listener and what the callbacks saw. */
    struct ListeningNode
    {
        explicit ListeningNode (ApprovingConnectionServer::ApprovalCallback approval = {})
            : server (manager, std::move (approval))
        {
            // Both callbacks capture this, so a node has to stay at its address once it listens.
            // The first one hands the connection's id back to the listener as well as recording
            // it.
            EXPECT_TRUE (server.startListening ([this] (Connection* c) { made.push_back (c->getConnectionId()); return c->getConnectionId(); },
                                                [this] (int id) { lost.push_back (id); }));
        }

        SocketAddress address() const   { return { juce::IPAddress ("127.0.0.1"), (juce::uint16) server.getBoundPort() }; }

        // Declared before the server, which is constructed with it and is therefore destroyed
        // first.
        RecordingManager manager;
        ConnectionServer server;
        std::vector<int> made, lost;
    };

    std::unique_ptr<juce::StreamingSocket> connectPlainSocket (const ListeningNode& node)
    {
        // A successful connect means that the system completed the handshake, not that the
        // listener has dealt with the socket. Callers pump messages until made or the approval's
        // hosts show it.
        auto socket = std::make_unique<juce::StreamingSocket>();
        EXPECT_TRUE (socket->connect ("127.0.0.1", node.server.getBoundPort(), waitLimitMs));
        return socket;
    }

    /** An approval callback that records its calls and answers as told. */
    struct Approval
    {
        // The callback points at this object, so an Approval is declared before the node that uses
        // it. The answer is read at each call, not when the callback is made.
        ApprovingConnectionServer::ApprovalCallback callback()
        {
            return [this] (juce::StreamingSocket* socket)
            {
                hosts.add (socket->getHostName());
                return answer;
            };
        }

        CONNECTION_REQUEST_OUTCOME answer = CONNECTION_PENDING;
        juce::StringArray hosts;
    };

    /** Accepts peers on this machine at once and leaves the others pending, as the device server's
        approval does while its question is open.
    */
    ApprovingConnectionServer::ApprovalCallback localAcceptedRemotePending (juce::StringArray& asked)
    {
        // The list is held by reference and has to outlive the node. It takes in local and remote
        // hosts alike, so a test that counts remote questions does so before a local peer
        // connects.
        return [&asked] (juce::StreamingSocket* socket)
        {
            asked.add (socket->getHostName());
            return isPeerOnThisMachine (*socket) ? CONNECTION_ACCEPTED : CONNECTION_PENDING;
        };
    }

    std::vector<std::unique_ptr<juce::StreamingSocket>> connectFromTheOtherMachine (const ListeningNode& node, int numSockets)
    {
        std::vector<std::unique_ptr<juce::StreamingSocket>> sockets;

        // A failed connect is left out, so the result can be shorter than asked for; callers check
        // its size or wait for the connections to be made.
        for (int i = 0; i < numSockets; ++i)
            if (auto socket = remote::connect (node.server.getBoundPort()))
                sockets.push_back (std::move (socket));

        return sockets;
    }

    int freePort()
    {
        // Port 0 lets the system pick a free port. Nothing holds the number after the return, so
        // callers use it at once.
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        return probe.getBoundPort(); // closed again as the probe goes
    }
}

TEST (ConnectionServer, ListensOnAnEphemeralPort)
{
    ListeningNode node;
    EXPECT_GT (node.server.getBoundPort(), 0);
}

TEST (ConnectionServer, WithoutAnApprovalCallbackMakesAConnectionForEveryIncomingSocket)
{
    // With no callback there is no question and no waiting: the socket becomes a connection with
    // 42, the first id of a new list.
    ListeningNode node;
    auto peer = connectPlainSocket (node);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return node.made.size() == 1; }));
    EXPECT_EQ (node.made, std::vector<int> { 42 });
    EXPECT_EQ (node.manager.getConnection (42)->getHostName(), "127.0.0.1");

    ASSERT_TRUE (writeAll (*peer, framedBlock (blockWithPayload ({ 7 }))));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return node.manager.dispatcher.size() == 1; }));
    EXPECT_EQ (node.manager.dispatcher.get (0).connectionId, 42);
}

TEST (ConnectionServer, NumbersOutgoingConnectionsOnlyOnceTheyAreConnected)
{
    // Each node has its own list, so both ends of one connection get id 42.
    ListeningNode server, client;

    // Nobody listens on the port just released, so this attempt fails. It must not use up an id:
    // otherwise the connection below would be 43.
    EXPECT_EQ (client.server.connectToServer ({ juce::IPAddress ("127.0.0.1"), (juce::uint16) freePort() }, 1000), nullptr);

    auto* connection = client.server.connectToServer (server.address(), waitLimitMs);
    ASSERT_NE (connection, nullptr);
    EXPECT_EQ (connection->getConnectionId(), 42);
    EXPECT_TRUE (connection->getPeerLocation().isThisUsers()) << "it knows whose server it reached";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return client.made.size() == 1 && server.made.size() == 1; }));
    EXPECT_EQ (client.made, std::vector<int> { 42 }) << "connectionMade already sees the id";

    Packet packet (16, Packet::tcpTransport);
    packet.data[0] = 100;
    packet.size = 1;
    connection->send (packet);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.manager.dispatcher.size() == 1; }));
    EXPECT_EQ (server.manager.dispatcher.get (0).data[0], 100);

    // The two 42s belong to different lists. The client removes its own, which closes the socket,
    // and the server then reports the loss of its own.
    client.manager.removeConnection (42);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.lost.size() == 1; }));
    EXPECT_EQ (server.lost, std::vector<int> { 42 });
    EXPECT_TRUE (client.lost.empty()) << "a connection closed by its own side is not reported lost";
}

TEST (ConnectionServer, AnApprovalCallbackThatAcceptsOrRejectsDecidesAtOnce)
{
    for (const auto answer : { CONNECTION_ACCEPTED, CONNECTION_REJECTED })
    {
        SCOPED_TRACE (answer);
        Approval approval;
        approval.answer = answer;
        // Each round gets a new node, so the counts start at zero for either answer.
        ListeningNode node (approval.callback());
        auto peer = connectPlainSocket (node);

        ASSERT_TRUE (pumpMessagesUntil ([&] { return approval.hosts.size() == 1; }));
        EXPECT_EQ (approval.hosts[0], "127.0.0.1");

        if (answer == CONNECTION_ACCEPTED)
        {
            EXPECT_TRUE (pumpMessagesUntil ([&] { return node.made.size() == 1; }));
        }
        else
        {
            EXPECT_TRUE (peerHasClosed (*peer));
            EXPECT_EQ (node.manager.getNumConnections(), 0);
        }

        // Either answer ends the wait, so no socket is left in the pending count.
        EXPECT_EQ (node.server.getNumPendingSockets(), 0);
    }
}

TEST (ConnectionServer, APendingSocketStaysOpenWithoutAConnectionUntilItsPeerIsAccepted)
{
    Approval approval;
    ListeningNode node (approval.callback());
    auto peer = connectPlainSocket (node);

    // The peer speaks first, as a client announcing itself does.
    ASSERT_TRUE (writeAll (*peer, framedBlock (blockWithPayload ({ 100, 1 }))));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return approval.hosts.size() == 1; }));
    // Nothing should happen here, so there is no condition to wait for. The pause gives an
    // unwanted connection or a second question time to show.
    pumpMessagesFor (200);

    EXPECT_EQ (node.server.getNumPendingSockets(), 1);
    EXPECT_EQ (node.manager.getNumConnections(), 0);
    EXPECT_FALSE (peerHasClosed (*peer, 50));

    // Answers are matched by the peer's address, so one for another address must leave this socket
    // waiting.
    node.server.resolvePendingConnection ("192.0.2.1", true); // nobody pending from there
    pumpMessagesFor (100);
    EXPECT_EQ (node.server.getNumPendingSockets(), 1);
    EXPECT_EQ (node.manager.getNumConnections(), 0);

    // The block written before the answer is delivered by the connection made now. The dispatcher
    // can only fill once that connection exists, so waiting for the dispatcher covers both.
    node.server.resolvePendingConnection ("127.0.0.1", true);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return node.manager.dispatcher.size() == 1; }));
    EXPECT_EQ (node.made, std::vector<int> { 42 });
    EXPECT_EQ (node.server.getNumPendingSockets(), 0);
    EXPECT_EQ (approval.hosts.size(), 1) << "the callback is asked once per socket";
    EXPECT_EQ (node.manager.dispatcher.get (0).data[0], 100) << "what the peer sent while pending is not lost";
}

TEST (ConnectionServer, RefusingAPendingPeerClosesItsSocket)
{
    Approval approval;
    ListeningNode node (approval.callback());
    auto peer = connectPlainSocket (node);
    // A peer that has spoken is not dropped for silence, so the closing seen below comes from the
    // refusal.
    ASSERT_TRUE (writeAll (*peer, framedBlock (blockWithPayload ({ 100 }))));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return approval.hosts.size() == 1; }));

    // No messages are pumped between this call and the next check, so the count of 1 shows that
    // the call itself does not remove the socket.
    node.server.resolvePendingConnection ("127.0.0.1", false);
    EXPECT_EQ (node.server.getNumPendingSockets(), 1) << "decided at the next decision pass";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return node.server.getNumPendingSockets() == 0; }));
    EXPECT_TRUE (peerHasClosed (*peer));
    EXPECT_TRUE (node.made.empty());
}

TEST (ConnectionServer, DestroyingTheListenerClosesThePendingSockets)
{
    Approval approval;
    // Held by pointer so that the test can destroy the node while the peer's socket is still open.
    auto node = std::make_unique<ListeningNode> (approval.callback());
    auto peer = connectPlainSocket (*node);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return approval.hosts.size() == 1; }));

    // The question was never answered, so destroying the node is what has to close the socket.
    node.reset();

    EXPECT_TRUE (peerHasClosed (*peer));
}

TEST (ConnectionServer, RefusesSocketsBeyondTheCapOfWaitingOnesWithALogLine)
{
    LogCapture log;
    Approval approval;
    ListeningNode node (approval.callback());
    // Only the named limit is set; the others take the defaults of the limits type. The same holds
    // for the other setLimits calls here.
    node.server.setLimits ({ .maximumPendingLocal = 3 });

    std::vector<std::unique_ptr<juce::StreamingSocket>> peers;

    // With a cap of 3, the sockets at 0 to 2 wait and the one at 3 is refused. Among waiting local
    // sockets the newcomer loses: the oldest, checked last, keeps its place.
    for (int i = 0; i < 4; ++i)
        peers.push_back (connectPlainSocket (node));

    EXPECT_TRUE (peerHasClosed (*peers.back()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return approval.hosts.size() == 3; }));
    EXPECT_EQ (node.server.getNumPendingSockets(), 3);
    EXPECT_EQ (log.count ("Refusing connection from 127.0.0.1: too many connections waiting"), 1);
    EXPECT_FALSE (peerHasClosed (*peers.front(), 50));
}

TEST (ConnectionServer, ResolvingRefusesAnAcceptedPeerThatSentNothingWithinTheWaits)
{
    Approval approval;
    ListeningNode node (approval.callback());
    // An accepted peer still has to send something before a connection is made for it. The short
    // wait lets this silent one run out of time quickly.
    node.server.setLimits ({ .readyWaitMs = 20 });

    auto silent = connectPlainSocket (node);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return approval.hosts.size() == 1; }));

    node.server.resolvePendingConnection ("127.0.0.1", true);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return node.server.getNumPendingSockets() == 0; }));
    EXPECT_TRUE (peerHasClosed (*silent));
    EXPECT_TRUE (node.made.empty());
}

TEST (ConnectionServer, DropsAWaitingSocketAsSoonAsItsPeerHasClosedIt)
{
    LogCapture log;
    Approval approval;
    ListeningNode node (approval.callback());

    auto peer = connectPlainSocket (node);
    ASSERT_TRUE (writeAll (*peer, framedBlock (blockWithPayload ({ 100 }))));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return approval.hosts.size() == 1; }));

    // No answer has been given, so only this close can end the wait. The block sent earlier is
    // still waiting for a connection to read it, so the close has to be noticed behind unread
    // data.
    peer->close();

    EXPECT_TRUE (pumpMessagesUntil ([&] { return node.server.getNumPendingSockets() == 0; }));
    EXPECT_EQ (log.count ("Dropping waiting connection from 127.0.0.1: the peer has closed it"), 1);
}

// A peer whose first message has arrived is about to be known: at the cap a silent one gives way
// instead, though it came later.
TEST (ConnectionServer, AtTheCapASilentConnectionGivesWayBeforeAnOlderOneThatHasSentAMessage)
{
    // Without an approval callback each socket becomes a connection at once, so the cap set below
    // applies to connections, not to waiting sockets.
    ListeningNode node;
    node.server.setLimits ({ .maximumLocalConnections = 2 });

    auto talker = connectPlainSocket (node);
    ASSERT_TRUE (writeAll (*talker, framedBlock (blockWithPayload ({ 7 }))));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return node.manager.dispatcher.size() == 1; }));

    auto silent = connectPlainSocket (node);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return node.made.size() == 2; }));

    // Two connections fill the cap: the talker, whose message was dispatched, and the later silent
    // one. The newcomer takes the silent one's place. Going by age alone would have closed the
    // talker.
    auto newcomer = connectPlainSocket (node);
    // made counts connections ever made, so it reaches 3 although the cap allows two at a time.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return node.made.size() == 3; }));
    EXPECT_TRUE (peerHasClosed (*silent));
    EXPECT_FALSE (peerHasClosed (*talker, 0));
}

TEST (ConnectionServer, ManySocketsFromAnotherMachineNeverLockOutPeersOnThisMachine)
{
    if (! remote::isAvailable())
        GTEST_SKIP() << "needs the test network's second machine";

    LogCapture log;
    juce::StringArray asked;
    ListeningNode node (localAcceptedRemotePending (asked));
    node.server.setLimits ({ .silentPendingMs = 3600 * 1000 }); // the waiting ones stay, however slow the machine

    auto remotePeers = connectFromTheOtherMachine (node, 70);
    ASSERT_EQ (remotePeers.size(), 70u);

    // Read back so that the test follows the limit in force. It relies on the limit per address
    // being below 70, or nothing would be refused.
    const auto limits = node.server.getLimits();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return asked.size() == limits.maximumPendingPerAddress; }));

    // The listener may still be accepting the last of them when the first are asked about. Its
    // refusals are one line and a count (the count is written when the listener goes).
    const auto refused = [&]
    {
        // A wait of 0 only looks at the socket's present state, so going through 70 sockets on
        // each poll does not add up to a long delay.
        return (int) std::count_if (remotePeers.begin(), remotePeers.end(), [] (auto& peer) { return peerHasClosed (*peer, 0); });
    };
    // The result is not checked here, because the next line reports the actual number. Waiting for
    // at least that many also ends the wait when too many were refused, and the comparison then
    // fails.
    pumpMessagesUntil ([&] { return refused() >= 70 - limits.maximumPendingPerAddress; });
    EXPECT_EQ (refused(), 70 - limits.maximumPendingPerAddress);
    EXPECT_EQ (log.count ("Refusing connection from 198.51.100.2: too many connections waiting"), 1);

    // The other machine still holds its places. This peer is accepted at once, and as waiting
    // sockets deliver nothing, the one dispatched message is its own.
    auto local = connectPlainSocket (node);
    ASSERT_TRUE (writeAll (*local, framedBlock (blockWithPayload ({ 7 }))));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return node.manager.dispatcher.size() == 1; }));

    // Once the other machine has gone, nothing of it waits.
    remotePeers.clear();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return node.server.getNumPendingSockets() == 0; }));
}

TEST (ConnectionServer, CapsTheConnectionsOfOneOtherMachine)
{
    if (! remote::isAvailable())
        GTEST_SKIP() << "needs the test network's second machine";

    LogCapture log;
    Approval approval;
    approval.answer = CONNECTION_ACCEPTED;
    ListeningNode node (approval.callback());
    node.server.setLimits ({ .maximumConnectionsPerAddress = 2 });

    // Kept in a variable so that both sockets stay open: closing them would free the places that
    // the third is to be refused for.
    auto first = connectFromTheOtherMachine (node, 2);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return node.made.size() == 2; }));

    auto third = connectFromTheOtherMachine (node, 1);
    ASSERT_EQ (third.size(), 1u);
    EXPECT_TRUE (peerHasClosed (*third[0]));
    EXPECT_EQ (log.count ("Refusing connection from 198.51.100.2: too many connections"), 1);

    auto local = connectPlainSocket (node);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return node.made.size() == 3; }));
}

TEST (ConnectionServer, AWellFormedPeerRightAfterABurstOfMalformedOnesIsServed)
{
    juce::StringArray asked;
    ListeningNode node (localAcceptedRemotePending (asked));

    for (int i = 0; i < 200; ++i)
    {
        // The socket is destroyed at the end of each round, so the server also meets peers that
        // have already gone.
        auto malformed = connectPlainSocket (node);
        // The result is ignored, as the server may close its end at any moment.
        writeAll (*malformed, { 0xde, 0xad, 0xbe, 0xef, 0, 0, 0, 1, 2 });
    }

    auto peer = connectPlainSocket (node);
    // The peer is left silent for a moment first: the burst before it must not get it closed.
    EXPECT_FALSE (peerHasClosed (*peer, 100));
    ASSERT_TRUE (writeAll (*peer, framedBlock (blockWithPayload ({ 7 }))));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return node.manager.dispatcher.size() == 1; }));
}

// A program on this machine that another user runs may pose as a server: a connection to it knows
// whose it is before anything it says is believed.
TEST (ConnectionServer, AConnectionToAServerOfAnotherUserOfThisMachineKnowsThatUser)
{
    if (! OtherUserProcess::canChangeUser())
        GTEST_SKIP() << "changing user needs root";

    const auto port = freePort();
    OtherUserListener other (port);
    // Without a listener the connect below would fail for a reason that has nothing to do with the
    // user.
    ASSERT_TRUE (other.isListening());

    ListeningNode client;
    auto* connection = client.server.connectToServer ({ juce::IPAddress ("127.0.0.1"), (juce::uint16) port }, waitLimitMs);
    ASSERT_NE (connection, nullptr);
    // No messages are pumped after connectToServer, so the location has to be known by the time it
    // returns.
    EXPECT_EQ (connection->getPeerLocation().kind, PeerLocation::Kind::otherUser);
    EXPECT_EQ (connection->getPeerLocation().userId, (int) OtherUserProcess::nobody);
}
