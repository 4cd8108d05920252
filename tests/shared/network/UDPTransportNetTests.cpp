/*
 * Sends real datagrams from a UDPClient to a UDPServer on the same machine and checks which of
 * them reach the server's dispatcher. The server starts on port 0, so the system picks a free
 * port, and each send reads it back with getBoundPort(); start() therefore has to come first.
 * Packets arrive on another thread, so a RecordingDispatcher keeps copies under a lock and the
 * tests poll it with a time limit. Several tests that expect silence wait a short time for one
 * packet more than they should get.
 */
#include "shared/network/udp/UDPClient.h"
#include "shared/network/udp/UDPServer.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/network/TestNetwork.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace maronel::network;
using tavra::test::hasDefaultRoute;

namespace
{
    /** Keeps every packet handed to it, from whichever thread. */
    class RecordingDispatcher : public IMessageDispatcher
    {
    public:
        void enqueue (const Packet& packet) override
        {
            const juce::ScopedLock sl (lock);
            // Stores a copy, so what is kept does not change if the caller reuses its packet.
            packets.push_back (Packet::copyOfValidBytes (packet));
        }

        /** The packets once there are `count` of them, or those that came within the time. */
        std::vector<Packet> waitFor (size_t count, int timeoutMs = tavra::test::waitLimitMs)
        {
            // The lock is taken anew for each poll and not held while waiting, so enqueue() can
            // get in. The result may hold fewer or more than `count`, which is why callers check
            // the size.
            tavra::test::waitUntil ([&] { return getPackets().size() >= count; }, timeoutMs);
            return getPackets();
        }

        std::vector<Packet> getPackets() const
        {
            const juce::ScopedLock sl (lock);
            return packets;
        }

    private:
        mutable juce::CriticalSection lock;
        std::vector<Packet> packets;
    };

    Packet payload (const juce::String& text, const juce::String& address = "127.0.0.1")
    {
        Packet packet (1000, Packet::udpTransport);
        packet.address = address;
        packet.size = (juce::int32) text.getNumBytesAsUTF8();
        // memcpy checks nothing, so the text has to fit into `data`. The size leaves out the
        // terminating zero: "first" makes 5 bytes.
        std::memcpy (packet.data.data(), text.toRawUTF8(), (size_t) packet.size);
        return packet;
    }

    juce::String textOf (const Packet& packet)
    {
        // The bytes carry no terminator, so the length has to come from `size`.
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (packet.data.data()), packet.size);
    }

    struct UdpFixture : public ::testing::Test
    {
        void SetUp() override
        {
            ASSERT_TRUE (server.start (0, {}, &received));
            ASSERT_GT (server.getBoundPort(), 0);
            ASSERT_TRUE (client.open (0, {}));
        }

        // Declared before the server, which holds a pointer to it, and so destroyed after it.
        RecordingDispatcher received;
        UDPServer server;
        UDPClient client { juce::Array<juce::IPAddress> { juce::IPAddress ("127.0.0.1") } };
    };
}

TEST_F (UdpFixture, TwoDatagramsArriveAsTwoPacketsWithTheSendersAddress)
{
    client.send (payload ("first"), server.getBoundPort(), false);
    client.send (payload ("second"), server.getBoundPort(), false);

    const auto packets = received.waitFor (2);
    ASSERT_EQ (packets.size(), 2u);
    EXPECT_EQ (textOf (packets[0]), "first");
    EXPECT_EQ (textOf (packets[1]), "second");

    for (const auto& packet : packets)
    {
        EXPECT_EQ (packet.address, "127.0.0.1");
        EXPECT_EQ (packet.transport, Packet::udpTransport);
    }
}

TEST_F (UdpFixture, UnicastToATextThatIsNotAnIPv4AddressSendsNothing)
{
    for (const auto* address : { "", "localhost", "::1", "1.2.3", "0.0.0.0" })
        client.send (payload ("bad", address), server.getBoundPort(), false);

    // Sent last over the same path, so its arrival suggests that anything sent before it would
    // have arrived too.
    client.send (payload ("good"), server.getBoundPort(), false);

    received.waitFor (1);
    // The first wait ends as soon as "good" is there; this one normally runs its full 500 ms,
    // giving a stray packet time to show up.
    const auto packets = received.waitFor (2, 500);
    ASSERT_EQ (packets.size(), 1u);
    EXPECT_EQ (textOf (packets[0]), "good");
}

TEST_F (UdpFixture, BroadcastReachesTheLoopbackAddress)
{
    client.send (payload ("to all"), server.getBoundPort(), true);
    const auto packets = received.waitFor (1);
    ASSERT_EQ (packets.size(), 1u);
    EXPECT_EQ (textOf (packets[0]), "to all");
}

TEST (UDPTransport, ADatagramLargerThanTheReceiveBufferIsDropped)
{
    RecordingDispatcher received;
    // A buffer of 100 bytes puts the two datagrams on either side of the limit: 101 is one too
    // many, 100 just fits. The large one goes first, so the test also shows that receiving goes on
    // after a drop.
    UDPServer server (100);
    ASSERT_TRUE (server.start (0, {}, &received));
    UDPClient client (juce::Array<juce::IPAddress> {});
    ASSERT_TRUE (client.open (0, {}));

    client.send (payload (juce::String::repeatedString ("x", 101)), server.getBoundPort(), false);
    client.send (payload (juce::String::repeatedString ("y", 100)), server.getBoundPort(), false);

    received.waitFor (1);
    const auto packets = received.waitFor (2, 500);
    ASSERT_EQ (packets.size(), 1u);
    EXPECT_EQ (packets[0].size, 100);
    EXPECT_EQ (textOf (packets[0]), juce::String::repeatedString ("y", 100));
}

TEST (UDPTransport, ABroadcastAddressWhoseSendFailsIsDroppedForGood)
{
    // With a default route the send to the unreachable address could succeed, and the address
    // would then stay in the list.
    if (hasDefaultRoute())
        GTEST_SKIP() << "needs the private test network, where nothing can leave the machine";

    RecordingDispatcher received;
    UDPServer server;
    ASSERT_TRUE (server.start (0, {}, &received));

    // 203.0.113.9 is a documentation address with no route inside the test network.
    UDPClient client ({ juce::IPAddress ("203.0.113.9"), juce::IPAddress ("127.0.0.1") });
    ASSERT_TRUE (client.open (0, {}));

    // The failing address stands first in the list, so "one" arrives only if the client goes on to
    // the loopback address after the failure.
    client.send (payload ("one"), server.getBoundPort(), true);
    client.send (payload ("two"), server.getBoundPort(), true);

    const auto packets = received.waitFor (2);
    ASSERT_EQ (packets.size(), 2u);
    EXPECT_EQ (textOf (packets[1]), "two");
    ASSERT_EQ (client.getBroadcastAddresses().size(), 1);
    EXPECT_EQ (client.getBroadcastAddresses()[0].toString(), "127.0.0.1");
}

TEST (UDPTransport, StoppingTheReceiverIsQuickAndUnbindsIt)
{
    RecordingDispatcher received;
    UDPServer server;
    ASSERT_TRUE (server.start (0, {}, &received));
    // Gives the receiving thread time to start waiting for data, so that stop() is timed against a
    // waiting thread.
    juce::Thread::sleep (20);

    const auto start = std::chrono::steady_clock::now();
    server.stop();
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_LT (elapsed, std::chrono::milliseconds (1000));
    EXPECT_FALSE (server.isThreadRunning());
    EXPECT_EQ (server.getBoundPort(), -1);
}

TEST (UDPTransport, ASenderWithoutASocketSendsNothing)
{
    RecordingDispatcher received;
    UDPServer server;
    ASSERT_TRUE (server.start (0, {}, &received));

    UDPClient unopened (juce::Array<juce::IPAddress> { juce::IPAddress ("127.0.0.1") });
    // Tried both as unicast and as broadcast, since each has to cope with the missing socket.
    unopened.send (payload ("lost"), server.getBoundPort(), false);
    unopened.send (payload ("lost"), server.getBoundPort(), true);

    EXPECT_TRUE (received.waitFor (1, 300).empty());

    // Opened, it sends.
    ASSERT_TRUE (unopened.open (0, {}));
    // The same client now reaches the same server, so the silence before came from the missing
    // socket.
    unopened.send (payload ("sent"), server.getBoundPort(), false);
    EXPECT_EQ (received.waitFor (1).size(), 1u);
}

TEST_F (UdpFixture, ADatagramTheFilterDropsNeverReachesTheDispatcher)
{
    struct DropNamed : DatagramFilter
    {
        bool shouldDrop (const Packet& datagram) override    { return textOf (datagram) == "drop"; }
    };

    // Set while the server is already running; the fixture started it in SetUp().
    server.setFilter (std::make_shared<DropNamed>());

    for (auto* text : { "first", "drop", "second" })
        client.send (payload (text), server.getBoundPort(), false);

    auto packets = received.waitFor (2);
    ASSERT_EQ (packets.size(), 2u);
    // "second" was sent after "drop", so finding it in place 1 shows that the dropped one left no
    // gap.
    EXPECT_EQ (textOf (packets[1]), "second");

    server.setFilter (nullptr);
    client.send (payload ("drop"), server.getBoundPort(), false);
    // The dispatcher keeps the two earlier packets, so the datagram let through without a filter
    // is the third.
    packets = received.waitFor (3);
    ASSERT_EQ (packets.size(), 3u);
    EXPECT_EQ (textOf (packets[2]), "drop");
}
