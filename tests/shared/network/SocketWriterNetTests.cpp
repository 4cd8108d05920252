/*
 * Runs writeAllToSocket() over a real loopback connection with both ends in this process: once
 * against a peer that never reads, where the write must give up, and once against one that reads
 * on a second thread.
 */
#include "shared/network/tcp/SocketWriter.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace maronel::network;

namespace
{
    /** Two ends of one TCP connection on loopback. */
    struct SocketPair
    {
        SocketPair()
        {
            // Port 0 lets the system choose a free port. The connect succeeds before the accept
            // because the system completes connections for a listening socket, so one thread can
            // do both.
            EXPECT_TRUE (listener.createListener (0, "127.0.0.1"));
            EXPECT_TRUE (client.connect ("127.0.0.1", listener.getBoundPort(), tavra::test::waitLimitMs));
            peer.reset (listener.waitForNextConnection());
            EXPECT_NE (peer, nullptr);
        }

        juce::StreamingSocket listener, client;
        std::unique_ptr<juce::StreamingSocket> peer;
    };
}

TEST (SocketWriter, GivesUpOnAPeerThatStopsReadingAndShutsTheSocketDown)
{
    SocketPair sockets;
    const std::vector<char> chunk (1 << 20, 'x');
    const auto started = juce::Time::getMillisecondCounter();

    bool failed = false;

    for (int i = 0; i < 512 && ! failed; ++i)
        failed = ! writeAllToSocket (sockets.client, chunk.data(), (int) chunk.size(), 200);

    EXPECT_TRUE (failed) << "the peer's buffers cannot hold 512 MB";
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u);
    EXPECT_FALSE (writeAllToSocket (sockets.client, chunk.data(), 1, 200)) << "the stream is shut down";
}

TEST (SocketWriter, WritesEverythingToAPeerThatReads)
{
    SocketPair sockets;
    std::vector<char> sent (3 << 20);

    // The pattern runs through 256 different values before repeating, so lost or shifted bytes
    // show up.
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = (char) (i * 13);

    std::vector<char> received (sent.size());
    int numRead = 0;
    // Reads while the main thread writes, since 3 MiB may not fit into the socket buffers.
    std::thread reader ([&] { numRead = sockets.peer->read (received.data(), (int) received.size(), true); });

    EXPECT_TRUE (writeAllToSocket (sockets.client, sent.data(), (int) sent.size(), tavra::test::waitLimitMs));

    reader.join();
    EXPECT_EQ (numRead, (int) sent.size());
    EXPECT_TRUE (received == sent);
}
