/*
 * Runs a real server on a loopback port and opens raw sockets to it, to check who gets and keeps a
 * place: announced clients stay, silent connections give way or run into deadlines, and large
 * blocks are not buffered before an Announce. The server does its work on the message thread, so
 * the tests pump the loop until a state shows. Connection order matters: tests wait for the server
 * to count a socket before opening the next, because the oldest silent one goes first and log
 * texts name connection numbers.
 */
#include "shared/network/tcp/FramedSocketConnection.h"
#include "tests/support/network/RawPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/ioctl.h>

using namespace maronel::network;
using namespace tavra::test;

namespace
{
    struct AdmissionTest : public PrivateNetworkTest
    {
        /** Opens sockets that say nothing until the server holds that many connections. */
        static std::vector<std::unique_ptr<RawPeer>> openSilentPeers (NetworkController& server, int count)
        {
            std::vector<std::unique_ptr<RawPeer>> peers;

            for (int i = 0; i < count; ++i)
            {
                peers.push_back (std::make_unique<RawPeer> (server.getTcpPort()));
                // Waiting for each socket in turn makes the order in the list the order of arrival
                // at the server, so the front is the oldest. It is an EXPECT because an ASSERT
                // cannot be used in a function that returns a value.
                EXPECT_TRUE (pumpMessagesUntil ([&] { return server.getNumConnections() == i + 1; }));
            }

            return peers;
        }

        /** The largest number of bytes any of the server's connections holds for a block now. */
        static size_t largestReceiveBuffer (NetworkController& server)
        {
            // Stays 0 when the server holds no connection, so callers keep their own maximum over
            // time.
            size_t largest = 0;

            for (const auto& connection : server.getConnections())
                if (auto* framed = dynamic_cast<FramedSocketConnection*> (connection.get()))
                    largest = juce::jmax (largest, framed->getReceiveBufferSize());

            return largest;
        }
    };

    constexpr int localCap = 12;
    // An hour takes the deadlines out of play, so that a silent connection can only go because a
    // place is needed.
    constexpr int neverMs = 3600 * 1000;
}

TEST_F (AdmissionTest, AtTheCapTheOldestSilentConnectionGivesWayToAClientThatAnnouncesItself)
{
    LogCapture log;
    auto server = startServer ([] (auto& config)
    {
        config.connectionLimits.maximumLocalConnections = localCap;
        config.firstMessageDeadlineMs = neverMs;
        config.announceDeadlineMs = neverMs;
    });

    // Every place is now taken by a socket that has not announced itself.
    auto silent = openSilentPeers (*server, localCap);

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        const auto clientId = makeUniqueNodeId();
        RawPeer client (server->getTcpPort());
        ASSERT_TRUE (client.announce (clientId));

        ASSERT_TRUE (pumpMessagesUntil ([&] { return isConnectedNode (*server, clientId); }));
        // Each round costs one silent connection from the front and adds one at the back, so the
        // oldest left in round 2 is silent[2]. The indices stay valid because closed peers are
        // kept in the list.
        EXPECT_TRUE (silent[(size_t) round]->waitUntilClosedByServer()) << "the oldest silent one went";
        EXPECT_TRUE (silent.back()->isOpen()) << "the youngest stays";
        EXPECT_TRUE (client.isOpen());

        // The client leaves and a new silent socket takes its place.
        client.socket.close();
        // The client's place must be free before the next silent socket comes, or that socket
        // would meet a full server and the count of 12 would be reached for another reason.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! isConnectedNode (*server, clientId); }));
        silent.push_back (std::make_unique<RawPeer> (server->getTcpPort()));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return server->getNumConnections() == localCap; }));
    }

    // Room was made by closing silent connections, so no client or silent socket was turned away
    // in any round.
    EXPECT_EQ (log.countStartingWith ("Refusing connection from 127.0.0.1"), 0);
}

TEST_F (AdmissionTest, AnnouncedClientsNeverGiveWayAndASocketBeyondTheirCapIsRefused)
{
    LogCapture log;
    auto server = startServer ([] (auto& config)
    {
        config.connectionLimits.maximumLocalConnections = 4;
        config.firstMessageDeadlineMs = neverMs;
        config.announceDeadlineMs = neverMs;
    });

    std::vector<std::unique_ptr<RawPeer>> clients;
    std::vector<juce::int64> ids;

    for (int i = 0; i < 4; ++i)
    {
        ids.push_back (makeUniqueNodeId());
        clients.push_back (std::make_unique<RawPeer> (server->getTcpPort()));
        ASSERT_TRUE (clients.back()->announce (ids.back()));
        // Until its Announce is handled, a client counts as silent and could be the one to give
        // way to the next.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return isConnectedNode (*server, ids.back()); }));
    }

    // With all four places held by announced clients there is nobody to put out, so this socket is
    // closed before it has said anything.
    RawPeer beyond (server->getTcpPort());
    EXPECT_TRUE (beyond.waitUntilClosedByServer());
    EXPECT_EQ (log.count ("Refusing connection from 127.0.0.1: too many connections"), 1);

    // The refusal must not have cost any of the four its socket or its entry as a connected node.
    for (size_t i = 0; i < clients.size(); ++i)
        EXPECT_TRUE (clients[i]->isOpen() && isConnectedNode (*server, ids[i]));
}

// Another process on this machine opens sockets, says nothing, and opens new ones as the server closes
// them: a client that announces itself at once still gets in, every time.
TEST_F (AdmissionTest, SilentSocketsOpenedAgainAndAgainNeverLockOutAClient)
{
    auto server = startServer ([] (auto& config) { config.connectionLimits.maximumLocalConnections = localCap; });
    // The port is copied so that the other thread never touches the server, which is used on the
    // message thread.
    const auto port = server->getTcpPort();

    std::atomic<bool> stop { false };
    // No ASSERT may stand between here and the join: it would leave the test with the thread still
    // joinable, and destroying that ends the process.
    std::thread churn ([&]
    {
        std::vector<std::unique_ptr<RawPeer>> held;

        while (! stop)
        {
            // Dropping the peers that the server closed and adding one each turn keeps up the
            // pressure: about 50 new sockets a second.
            held.erase (std::remove_if (held.begin(), held.end(), [] (auto& peer) { return ! peer->isOpen(); }), held.end());
            held.push_back (std::make_unique<RawPeer> (port));
            juce::Thread::sleep (20);
        }
    });

    // Let the silent sockets take every place first.
    pumpMessagesUntil ([&] { return server->getNumConnections() >= localCap; });

    int admitted = 0;
    const int attempts = 10;

    for (int i = 0; i < attempts; ++i)
    {
        const auto clientId = makeUniqueNodeId();
        RawPeer client (port);
        // The result is not checked here, because a refused client may already fail to send; it is
        // counted by its state below.
        client.announce (clientId);

        // A refused client finds its socket closed at once.
        pumpMessagesUntil ([&] { return isConnectedNode (*server, clientId) || ! client.isOpen(); });

        // The pump also ends on refusal or when its time runs out, so both conditions are asked
        // again. A client that was admitted and then closed does not count.
        if (isConnectedNode (*server, clientId) && client.isOpen())
            ++admitted;
    }

    stop = true;
    churn.join();
    EXPECT_EQ (admitted, attempts);
}

TEST_F (AdmissionTest, ASocketThatSendsNoMessageIsClosedSoonAndOneThatSendsNoAnnounceLater)
{
    LogCapture log;
    // The two deadlines lie far enough apart to see the first one pass while the second is still
    // running.
    auto server = startServer ([] (auto& config)
    {
        config.firstMessageDeadlineMs = 300;
        config.announceDeadlineMs = 1500;
    });

    RawPeer silent (server->getTcpPort());
    // The silent socket is counted before the talker connects, which makes it connection 42 and
    // the talker 43, as the log texts below expect.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server->getNumConnections() == 1; }));

    RawPeer talker (server->getTcpPort());
    controller::Command command;
    // A command meets the deadline for a first message but is no Announce, so the longer deadline
    // goes on running for this peer.
    ASSERT_TRUE (talker.send (frameOf (command)));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server->getNumConnections() == 2; }));

    const auto clientId = makeUniqueNodeId();
    RawPeer client (server->getTcpPort());
    ASSERT_TRUE (client.announce (clientId));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isConnectedNode (*server, clientId); }));

    ASSERT_TRUE (silent.waitUntilClosedByServer());
    EXPECT_EQ (log.count ("Closing connection 42: no message within 300 ms"), 1);
    EXPECT_TRUE (talker.isOpen()) << "it did send a message";

    ASSERT_TRUE (talker.waitUntilClosedByServer());
    EXPECT_EQ (log.count ("Closing connection 43: no announce within 1500 ms"), 1);
    // The announced client has outlived both deadlines, as neither applies to it any more.
    EXPECT_TRUE (client.isOpen());
    EXPECT_TRUE (isConnectedNode (*server, clientId));
}

// A server nobody talks to is not woken to look for silent connections or nodes to expire.
TEST_F (AdmissionTest, HousekeepingRunsOnlyWhileAConnectionHasYetToAnnounceOrANodeMayExpire)
{
    // A short lifetime lets the node of a client that left expire within the test.
    auto server = startServer ([] (auto& config) { config.nodeLimits.unconnectedNodeLifetimeMs = 300; });
    EXPECT_FALSE (server->isHousekeepingRunning());

    const auto clientId = makeUniqueNodeId();
    auto client = std::make_unique<RawPeer> (server->getTcpPort());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server->getNumConnections() == 1; }));
    // The socket is connected but has not announced itself, so there is a deadline to watch.
    EXPECT_TRUE (server->isHousekeepingRunning());

    ASSERT_TRUE (client->announce (clientId));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isConnectedNode (*server, clientId); }));
    // Once announced, the connection has no deadline left, and a node that is connected cannot
    // expire, so neither reason to run remains.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! server->isHousekeepingRunning(); }));

    // The client goes: its node may expire, and does.
    client.reset();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server->isHousekeepingRunning(); }));
    // The node must be gone before the last check, because its expiry is the only thing
    // housekeeping still waits for.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server->getNodeStateManager().getNode (clientId) == nullptr; }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! server->isHousekeepingRunning(); }));
}

// Before its Announce a peer may send only a small block, so silent peers cannot make the server hold
// large buffers; the buffers are measured as the connections report them.
TEST_F (AdmissionTest, APeerThatHasNotAnnouncedItselfMakesTheServerHoldNoMoreThanASmallBlock)
{
    LogCapture log;
    auto server = startServer();
    const auto limit = (size_t) server->getConfig().maximumBlockSizeBeforeAnnounce;

    constexpr int numPeers = 8;
    constexpr size_t bytesEach = 512 * 1024;
    std::vector<std::unique_ptr<RawPeer>> peers;

    // Each claims a block of almost 16 MiB and sends half a MiB of it.
    std::vector<juce::uint8> start;
    // A block starts with two little-endian 32-bit numbers: the vendor id and the size of what
    // follows.
    appendLittleEndian32 (start, tavra::build::makerVendorId);
    // 16777216 - 16 = 16777200 stays below the general limit, so only the smaller limit before the
    // Announce can refuse it. The same number appears in the log text below.
    appendLittleEndian32 (start, (juce::uint32) FramedSocketConnection::defaultMaximumBlockSize - 16);
    const std::vector<juce::uint8> body (bytesEach, 0x55);

    for (int i = 0; i < numPeers; ++i)
    {
        peers.push_back (std::make_unique<RawPeer> (server->getTcpPort()));
        ASSERT_TRUE (peers.back()->send (start));
    }

    std::vector<size_t> sent (numPeers, 0);
    size_t largest = 0;

    // Runs again and again while pumping. Each time it samples the buffers, sends what each socket
    // takes without blocking, and goes on from where that peer stopped. A peer is done when all is
    // sent or its socket is closed.
    const auto allClosedOrBuffered = [&]
    {
        largest = juce::jmax (largest, largestReceiveBuffer (*server));
        bool done = true;

        for (size_t i = 0; i < peers.size(); ++i)
        {
            sent[i] += peers[i]->sendWithoutWaiting (body.data() + sent[i], bytesEach - sent[i]);
            done = done && (sent[i] == bytesEach || ! peers[i]->isOpen());
        }

        // The second way out is for a server that does buffer: at 262144 bytes the wait ends and
        // the comparison with the limit reports it, instead of a mere timeout.
        return done && (server->getNumConnections() == 0 || largestReceiveBuffer (*server) >= bytesEach / 2);
    };

    ASSERT_TRUE (pumpMessagesUntil (allClosedOrBuffered));
    largest = juce::jmax (largest, largestReceiveBuffer (*server));
    EXPECT_LE (largest, limit) << "bytes held for one block";

    for (auto& peer : peers)
        EXPECT_TRUE (peer->waitUntilClosedByServer());

    EXPECT_TRUE (pumpMessagesUntil ([&] { return server->getNumConnections() == 0; }));
    // One line for each peer shows that all were refused for the announced size, not by a
    // deadline.
    EXPECT_EQ (log.countStartingWith ("Closing connection from 127.0.0.1: a first block of 16777200 bytes"), numPeers);
}

TEST_F (AdmissionTest, ALargeBlockAfterASmallOneWaitsUnreadForAnAnnounceThatCannotComeAndTheDeadlineEndsIt)
{
    LogCapture log;
    auto server = startServer ([] (auto& config) { config.announceDeadlineMs = 1500; });
    const auto limit = (size_t) server->getConfig().maximumBlockSizeBeforeAnnounce;

    RawPeer talker (server->getTcpPort());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server->getNumConnections() == 1; }));
    // This copy keeps the connection object alive for the raw pointer below, which is still used
    // while the server is closing the connection.
    const auto connection = server->getConnections().front();
    auto* framed = dynamic_cast<FramedSocketConnection*> (connection.get());
    ASSERT_NE (framed, nullptr);

    controller::Command command;
    // A small command and a block of 256 KiB form one stream. As the large block is not the first,
    // it is not refused at once: an Announce read just before it might still be waiting to be
    // handled.
    auto bytes = frameOf (command);
    const auto large = framedBlock (std::vector<juce::uint8> (256 * 1024, 0x33));
    bytes.insert (bytes.end(), large.begin(), large.end());
    size_t sent = 0;

    // What the server has not read waits in its socket.
    const auto unread = [&]
    {
        // FIONREAD asks the system how many received bytes nobody has read yet. The count stays 0
        // once the socket is gone.
        int n = 0;

        if (auto* socket = framed->getSocket())
            ::ioctl (socket->getRawSocketHandle(), FIONREAD, &n);

        return (size_t) n;
    };

    size_t largest = 0, mostUnread = 0;
    // The largest values are collected on the way, since both the buffer and the unread bytes are
    // gone by the time the deadline closes the socket.
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        sent += talker.sendWithoutWaiting (bytes.data() + sent, bytes.size() - sent);
        largest = juce::jmax (largest, framed->getReceiveBufferSize());
        mostUnread = juce::jmax (mostUnread, unread());
        return ! talker.isOpen();
    }));

    // Bytes left in the socket show that the server stopped reading, so the sender is held back by
    // TCP and not by memory of the server.
    EXPECT_GT (mostUnread, (size_t) 4 * limit) << "the large block waited unread";
    EXPECT_LE (largest, limit);
    EXPECT_EQ (log.countStartingWith ("Closing connection 42: no announce within 1500 ms"), 1);
}

// The client's next message may be read before its Announce has been handled: it is not refused for that.
TEST_F (AdmissionTest, ALargeMessageRightBehindTheAnnounceArrives)
{
    auto server = startServer();

    size_t receivedSize = 0;
    // The handler refers to a local variable and runs while this test pumps, so the size can be
    // read without a lock.
    server->getMessageClientMap().addHandler<controller::TreeChangeMessage> ([&] (const controller::TreeChangeMessage& m)
    {
        receivedSize = m.changes.getSize();
    });

    controller::TreeChangeMessage changes;
    changes.changes.setSize (1024 * 1024, true);

    const auto clientId = makeUniqueNodeId();
    RawPeer client (server->getTcpPort());
    auto bytes = announceFrame (clientId);
    const auto second = frameOf (changes);
    // Joined into one stream, the 1 MiB message follows the Announce without a gap, so it can
    // reach the reader while the client still counts as not announced.
    bytes.insert (bytes.end(), second.begin(), second.end());
    // A plain send could block once the socket buffers are full, and this same thread has to
    // handle the Announce before the server reads on.
    ASSERT_TRUE (client.sendWhilePumping (bytes));

    ASSERT_TRUE (pumpMessagesUntil ([&] { return receivedSize > 0; }));
    EXPECT_EQ (receivedSize, changes.changes.getSize());
    EXPECT_TRUE (client.isOpen());
}
