/*
 * Tests one TcpConnection against a plain loopback socket, so that raw frames can be written and
 * read at the far end. Received blocks pass from the connection's reader through the message
 * thread to a recording dispatcher, and `made` and `lost` collect the callbacks, so a test pumps
 * messages before it looks at either. Sending tries the socket directly and leaves the rest to a
 * backlog that a writer thread empties; the later tests cover that path, its limit and its end.
 */
#include "shared/network/tcp/TcpConnection.h"

#include "tests/support/network/TcpTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <linux/sockios.h>
#include <sys/ioctl.h>

using namespace maronel::network;
using namespace tavra::test;

namespace
{
    // Gives 1, 8, 15 and so on, passing through 256 different values before repeating, so that a
    // shifted or missing stretch shows up in a comparison.
    std::vector<juce::uint8> countingBytes (size_t size)
    {
        std::vector<juce::uint8> bytes (size);

        for (size_t i = 0; i < size; ++i)
            bytes[i] = (juce::uint8) (i * 7 + 1);

        return bytes;
    }

    /** A TcpConnection connected to a plain socket that plays the peer. */
    class TcpConnectionTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));

            connection = std::make_unique<TcpConnection> (
                [this] (Connection* c) { made.push_back (c->getConnectionId()); return c->getConnectionId(); },
                [this] (int id) { lost.push_back (id); });
            // Set before connecting, so that the callbacks already see 42, the id the tests expect
            // in `lost`.
            connection->setConnectionId (42);

            ASSERT_TRUE (connection->connectToSocket ("127.0.0.1", listener.getBoundPort(), waitLimitMs));
            peer.reset (listener.waitForNextConnection());
            ASSERT_NE (peer, nullptr);
            // Waits for the connection-made callback, so that no test starts with it still
            // pending.
            ASSERT_TRUE (pumpMessagesUntil ([this] { return ! made.empty(); }));
        }

        void sendFromPeer (const std::vector<juce::uint8>& block)
        {
            ASSERT_TRUE (writeAll (*peer, framedBlock (block)));
        }

        /** Waits until the connection has read all the peer sent and the message thread has handled
            it: the reader posts each block to the message thread, so a message posted later comes after.
        */
        void waitUntilTheConnectionHasHandledAllThePeerSent()
        {
            // Starting at -1 keeps a failed ioctl from looking like an empty queue.
            const auto queued = [] (int socket, unsigned long request) { int n = -1; ::ioctl (socket, request, &n); return n; };

            ASSERT_TRUE (pumpMessagesUntil ([&]
            {
                // Both counts are needed: the first shows that the peer's bytes have reached the
                // connection's socket, the second that the reader has taken them out of it.
                return queued (peer->getRawSocketHandle(), SIOCOUTQ) == 0  // acknowledged by the connection's socket
                    && queued (connection->getSocket()->getRawSocketHandle(), FIONREAD) == 0;
            }));

            ASSERT_TRUE (pumpPostedMessages());
        }

        // Sends a frame header and four bytes, and expects the connection to end with one log
        // line, one loss report and nothing dispatched. Callers make one of the two header words
        // wrong and keep the other right, so each check is tested by itself.
        void expectFrameHeaderEndsTheConnection (juce::uint32 magic, juce::uint32 size)
        {
            LogCapture log;
            connection->setDispatcher (&dispatcher);

            std::vector<juce::uint8> bytes;
            appendLittleEndian32 (bytes, magic);
            appendLittleEndian32 (bytes, size);
            bytes.insert (bytes.end(), { 1, 2, 3, 4 });
            ASSERT_TRUE (writeAll (*peer, bytes));

            ASSERT_TRUE (pumpMessagesUntil ([this] { return ! lost.empty(); }));
            // Pumps on after the first report, so that a second one would show up too.
            pumpMessagesFor (100);
            EXPECT_EQ (lost, std::vector<int> { 42 });
            EXPECT_EQ (dispatcher.size(), 0u);
            ASSERT_EQ (log.getLines().size(), 1);
            EXPECT_TRUE (log.getLines()[0].startsWith ("Closing connection from 127.0.0.1: ")) << log.getLines()[0];
        }

        juce::StreamingSocket listener;
        std::unique_ptr<juce::StreamingSocket> peer;
        std::unique_ptr<TcpConnection> connection;
        RecordingDispatcher dispatcher;
        std::vector<int> made, lost;
    };
}

TEST_F (TcpConnectionTest, SendsATenBytePayloadAsTheTwentySixBytesOfOneFrame)
{
    const std::vector<juce::uint8> payload { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    // The packet has room for 100 bytes, but the 10 in `size` decide what is sent.
    Packet packet (100, Packet::tcpTransport);
    std::copy (payload.begin(), payload.end(), packet.data.begin());
    packet.size = 10;

    EXPECT_TRUE (connection->send (packet));

    const auto magic = tavra::build::makerVendorId;
    std::vector<juce::uint8> expected;
    // The outer words are little-endian and the inner ones big-endian. The outer size, 18, counts
    // the inner eight bytes and the payload; with its own eight bytes the frame has 8 + 8 + 10 =
    // 26.
    appendLittleEndian32 (expected, magic);
    appendLittleEndian32 (expected, 18);
    appendBigEndian32 (expected, 10);
    appendBigEndian32 (expected, magic);
    expected.insert (expected.end(), payload.begin(), payload.end());

    EXPECT_EQ (readBytes (*peer, 26), expected);
    EXPECT_EQ (readBytes (*peer, 1, 100).size(), 0u) << "nothing follows the frame";
}

TEST_F (TcpConnectionTest, HandsThePayloadWithItsEnvelopeToTheDispatcher)
{
    connection->setDispatcher (&dispatcher);

    sendFromPeer (blockWithPayload ({ 100, 0, 1 }));

    // The inner length word is skipped, not compared: a block that disagrees with it still arrives.
    auto disagreeing = blockWithPayload ({ 9, 8, 7, 6 });
    // Changes the lowest byte of the big-endian inner length from 4 to 200. The delivered size is
    // still 4, so it comes from the outer frame.
    disagreeing[3] = 200;
    sendFromPeer (disagreeing);

    ASSERT_TRUE (pumpMessagesUntil ([this] { return dispatcher.size() == 2; }));

    const auto first = dispatcher.get (0);
    EXPECT_EQ (first.size, 3);
    EXPECT_EQ (std::vector<juce::uint8> (first.data.begin(), first.data.begin() + 3), (std::vector<juce::uint8> { 100, 0, 1 }));
    EXPECT_EQ (first.connectionId, 42);
    EXPECT_EQ (first.address, "127.0.0.1");
    EXPECT_EQ (first.transport, Packet::tcpTransport);
    EXPECT_EQ (dispatcher.get (1).size, 4);
}

TEST_F (TcpConnectionTest, ItsBlockBufferGrowsWithTheBytesThatArriveNotWithTheSizeTheHeaderClaims)
{
    connection->setDispatcher (&dispatcher);

    const auto large = countingBytes (10'000'000);
    const auto frame = framedBlock (large);
    // The eight header bytes and the first 100,000 bytes of a block announced as 10,000,000.
    const size_t firstPart = 8 + 100'000;
    ASSERT_TRUE (writeAll (*peer, { frame.begin(), frame.begin() + (std::ptrdiff_t) firstPart }));

    ASSERT_TRUE (pumpMessagesUntil ([this] { return connection->getReceiveBufferSize() >= 100'000; }));
    // Gives the buffer time to grow further, so that the upper bound is checked on a settled size.
    pumpMessagesFor (50);
    EXPECT_LE (connection->getReceiveBufferSize(), (size_t) 256 * 1024) << "a header's claim of 10 MB costs what arrived";

    ASSERT_TRUE (writeAll (*peer, { frame.begin() + (std::ptrdiff_t) firstPart, frame.end() }));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return dispatcher.size() == 1; }));

    EXPECT_EQ (connection->getReceiveBufferSize(), 0u) << "nothing is kept between blocks";
    const auto delivered = dispatcher.get (0);
    // The first eight bytes of a block count as its inner words and are cut off: 9,999,992 bytes
    // are delivered. Here they are pattern bytes, which the connection skips without comparing.
    ASSERT_EQ (delivered.size, (int) large.size() - 8);
    EXPECT_TRUE (std::equal (large.begin() + 8, large.end(), delivered.data.begin()));
}

TEST_F (TcpConnectionTest, DropsBlocksShorterThanEightBytesAndBlocksBeforeItHasADispatcher)
{
    sendFromPeer (blockWithPayload ({ 1 }));
    // Without this wait the first block could be handled after the dispatcher is set, and would
    // then be delivered.
    waitUntilTheConnectionHasHandledAllThePeerSent();

    connection->setDispatcher (&dispatcher);
    sendFromPeer ({ 1, 2, 3, 4, 5 });
    // Blocks arrive in order, so once this one is delivered the five-byte block before it has been
    // passed over.
    sendFromPeer (blockWithPayload ({ 2 }));

    ASSERT_TRUE (pumpMessagesUntil ([this] { return dispatcher.size() == 1; }));
    pumpMessagesFor (100);

    ASSERT_EQ (dispatcher.size(), 1u);
    EXPECT_EQ (dispatcher.get (0).data[0], 2);
}

TEST_F (TcpConnectionTest, ReportsTheLossOnceWhenThePeerCloses)
{
    peer->close();

    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! lost.empty(); }));
    pumpMessagesFor (200);
    EXPECT_EQ (lost, std::vector<int> { 42 });
}

// The loss callback is for connections that end by themselves. Whoever calls disconnect() gets no
// report, though the peer does see the connection close.
TEST_F (TcpConnectionTest, ReportsNoLossForAConnectionItClosesItself)
{
    connection->disconnect();

    EXPECT_TRUE (peerHasClosed (*peer));
    pumpMessagesFor (200);
    EXPECT_TRUE (lost.empty());
}

// On POSIX systems, writing to a connection whose peer is gone can raise SIGPIPE, which ends the
// process by default. The sends must fail through their return value instead; the last one is the
// one checked.
TEST_F (TcpConnectionTest, SendingToAPeerThatHasGoneFailsWithoutEndingTheProcess)
{
    peer->close();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! lost.empty(); }));

    Packet packet (100000, Packet::tcpTransport);
    packet.size = 100000;

    for (int i = 0; i < 5; ++i)
        connection->send (packet);

    EXPECT_FALSE (connection->send (packet));
}

// A peer whose frame header is wrong cannot be followed any further, and must not make us allocate
// whatever it claims: the connection ends with a log line and one loss report.
TEST_F (TcpConnectionTest, EndsTheConnectionWhenAFrameClaimsMoreThanTheSizeLimit)
{
    // The magic is right and the size is just under 2 GiB, still positive as a signed 32-bit
    // number, so a check for negative sizes alone would not catch it.
    expectFrameHeaderEndsTheConnection (tavra::build::makerVendorId, 0x7FFFFFF0u);
}

TEST_F (TcpConnectionTest, EndsTheConnectionWhenAFrameHasAnotherStreamMagic)
{
    // The size matches the four bytes that follow, so the magic is the one thing wrong.
    expectFrameHeaderEndsTheConnection (0xF2B49E2Cu, 4u);
}

TEST_F (TcpConnectionTest, SendingToAPeerThatDoesNotReadNeverWaitsAndAnOverflowingBacklogEndsTheConnection)
{
    LogCapture log;
    // 4 << 20 is the 4194304 that the log line names.
    connection->setMaximumBacklog (4 << 20);

    Packet packet (1 << 20, Packet::tcpTransport);
    packet.size = 1 << 20;

    const auto started = juce::Time::getMillisecondCounter();
    int numSent = 0;

    // The socket buffers take some frames and the backlog up to 4 MiB more, so send() must return
    // false well before 100 frames of 1 MiB.
    while (numSent < 100 && connection->send (packet))
        ++numSent;

    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 2000u) << "no send waited for the peer";
    EXPECT_LT (numSent, 100);
    EXPECT_FALSE (connection->send (packet));

    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! lost.empty(); }));
    pumpMessagesFor (100);
    EXPECT_EQ (lost, std::vector<int> { 42 }) << "the loss is reported once, so the peer can start afresh";
    EXPECT_EQ (log.count ("Closing connection to 127.0.0.1: more than 4194304 bytes waiting to be sent"), 1);
}

TEST_F (TcpConnectionTest, DisconnectingWakesAWriterBlockedOnAPeerThatDoesNotRead)
{
    Packet packet (1 << 20, Packet::tcpTransport);
    packet.size = 1 << 20;

    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE (connection->send (packet));

    // The peer reads nothing, so the writer soon waits for room.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return connection->getBacklogSize() < (6u << 20); }));
    // A wait that fails shows that data is still queued, so the disconnect below meets a writer
    // with work left.
    EXPECT_FALSE (connection->waitUntilSent (100));

    const auto started = juce::Time::getMillisecondCounter();
    connection->disconnect();

    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 2000u) << "the writer does not wait out its stall limit";
    EXPECT_FALSE (connection->send (packet));
}

namespace
{
    /** Voluntary context switches of this process's connection writers together: each a time one slept and was woken. */
    long writerWakeUps()
    {
        // Linux keeps one directory per thread under /proc/self/task, with the thread's name in
        // `comm` and its counters in `status`. The sum covers the threads named "IPC writer", so
        // it suits a test where no other connection is active.
        long total = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        {
            if (entry.getFile().getChildFile ("comm").loadFileAsString().trim() != "IPC writer")
                continue;

            for (const auto& line : juce::StringArray::fromLines (entry.getFile().getChildFile ("status").loadFileAsString()))
                if (line.startsWith ("voluntary_ctxt_switches:"))
                    total += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        }

        return total;
    }
}

// A change fanned out to many clients is one send on the sending thread each: with nothing queued, a
// frame the socket takes at once leaves the connection's writer asleep.
TEST_F (TcpConnectionTest, AFrameTheSocketTakesAtOnceGoesOutWithoutWakingTheWriter)
{
    Packet packet (100, Packet::tcpTransport);
    packet.size = 100;

    // The writer has gone to sleep on its empty queue once its count stands (it starts, then waits).
    auto before = writerWakeUps();
    auto since = std::chrono::steady_clock::now();

    // The count must be above zero, as a writer that has not yet slept may not have started, and
    // must stand still for 100 ms. A change restarts that period.
    ASSERT_TRUE (waitUntil ([&]
    {
        if (const auto now = writerWakeUps(); now != before)
            before = now, since = std::chrono::steady_clock::now();

        return before > 0 && std::chrono::steady_clock::now() - since >= std::chrono::milliseconds (100);
    }));

    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE (connection->send (packet));

    // Each frame is 100 bytes of payload and 16 of framing, so 20 frames make 2320 bytes.
    EXPECT_EQ (readBytes (*peer, 20 * (100 + 16)).size(), 20u * (100 + 16));
    // A writer woken for even one frame would sleep again afterwards and raise this count.
    EXPECT_EQ (writerWakeUps(), before);
}

// What the socket does not take at once is left to the writer, ahead of the frames queued after it.
TEST_F (TcpConnectionTest, AFrameTooLargeForTheSocketIsFinishedByTheWriterBeforeTheFramesAfterIt)
{
    const auto large = countingBytes (8 << 20);
    Packet first ((int) large.size(), Packet::tcpTransport);
    std::copy (large.begin(), large.end(), first.data.begin());
    first.size = (juce::int32) large.size();

    Packet second (10, Packet::tcpTransport);
    std::fill (second.data.begin(), second.data.end(), (juce::uint8) 0xab);
    second.size = 10;

    // Leaves room for what remains of the 8 MiB frame and the small one behind it, so the backlog
    // limit does not end the connection.
    connection->setMaximumBacklog (32 << 20);
    ASSERT_TRUE (connection->send (first));
    ASSERT_TRUE (connection->send (second));

    const auto received = readBytes (*peer, (int) large.size() + 16 + 10 + 16);
    ASSERT_EQ (received.size(), large.size() + 16 + 10 + 16);
    // The large payload must follow the first 16 bytes without a gap. Had the second frame slipped
    // in between, this comparison would fail, and the last ten bytes would not be its 0xab
    // payload.
    EXPECT_TRUE (std::equal (large.begin(), large.end(), received.begin() + 16));
    EXPECT_EQ (std::vector<juce::uint8> (received.end() - 10, received.end()), std::vector<juce::uint8> (10, 0xab));
}
