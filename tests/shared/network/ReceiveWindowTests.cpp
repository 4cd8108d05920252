/*
 * Checks the accounting that bounds how much received data may wait to be handled.
 * ReceiveWindow::take() hands out a shared place charged with bytes and, if given, work; the
 * window has room while blocks, bytes and work are below their shares, and the end of a place's
 * last copy gives its charge back. The last test joins this to the dispatcher, where a queued
 * packet keeps its place until the message thread has handled it.
 */
#include "shared/network/dispatch/MessageDispatcher.h"
#include "shared/network/messages/CommandMessage.h"
#include "shared/network/tcp/ReceiveWindow.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace maronel::network;
using tavra::test::pumpMessagesUntil;

namespace
{
    using Command = shared::messages::CommandMessage<106>;

    Packet commandPacket (int commandId)
    {
        Command command;
        command.commandId = commandId;
        Packet packet (1000, Packet::tcpTransport);
        packet.address = "127.0.0.1";
        packet.writeMessage (command);
        return packet;
    }
}

TEST (ReceiveWindow, HasRoomUntilEitherShareIsTakenAndAgainWhenTheLastCopyOfAPlaceGoes)
{
    // Two blocks or 1000 bytes close the window. The two places below charge just 20 bytes, so it
    // is the block count that closes it.
    auto window = std::make_shared<ReceiveWindow> (2, 1000);
    EXPECT_TRUE (window->hasRoom());

    auto first = window->take (10);
    auto second = window->take (10);
    EXPECT_FALSE (window->hasRoom()) << "two blocks";

    auto copy = first;
    first.reset();
    EXPECT_FALSE (window->hasRoom()) << "a copy still holds the place";

    copy.reset();
    EXPECT_TRUE (window->hasRoom());
    EXPECT_EQ (window->getNumBlocks(), 1);

    // take() does not refuse: 5000 bytes get a place although the share is 1000. Once `second` is
    // gone, one block of two is left, so the byte share alone keeps the window closed.
    auto large = window->take (5000);
    second.reset();
    EXPECT_FALSE (window->hasRoom()) << "one block larger than the byte share";
    EXPECT_EQ (window->getNumBytes(), 5000u);

    large.reset();
    EXPECT_EQ (window->getNumBlocks(), 0);
    EXPECT_EQ (window->getNumBytes(), 0u);
}

// Few blocks of many records each make as much wait as many small blocks: the work share bounds them.
TEST (ReceiveWindow, AFewBlocksOfManyRecordsTakeTheWorkShare)
{
    // Two blocks of 32 and 24000 bytes of 1 MiB are far from their limits; 500 + 500 work units
    // reach 1000, and reaching the share is enough to close the window.
    auto window = std::make_shared<ReceiveWindow> (32, 1024 * 1024, 1000);
    auto first = window->take (12000, 500);
    EXPECT_TRUE (window->hasRoom());

    auto second = window->take (12000, 500);
    EXPECT_FALSE (window->hasRoom()) << "two blocks of 500 records";
    EXPECT_EQ (window->getWork(), 1000u);

    first.reset();
    EXPECT_TRUE (window->hasRoom());
    EXPECT_EQ (window->getWork(), 500u);

    auto huge = window->take (100, 5000);
    second.reset();
    EXPECT_FALSE (window->hasRoom()) << "one block of more records than the share";
    huge.reset();
    EXPECT_EQ (window->getWork(), 0u);
}

TEST (ReceiveWindow, APlaceGivenBackOnAnotherThreadWakesAWaitingReader)
{
    auto window = std::make_shared<ReceiveWindow> (1, 1000);
    auto place = window->take (1);

    std::atomic<bool> roomSeen { false };
    std::thread reader ([&]
    {
        // The room is checked again after each wait. A place given back between the check and the
        // wait must still end the wait, or the reader sleeps out the limit and the time check
        // below fails.
        while (! window->hasRoom())
            window->waitForChange (tavra::test::waitLimitMs);

        roomSeen = true;
    });

    const auto start = juce::Time::getMillisecondCounter();
    place.reset();
    reader.join();

    EXPECT_TRUE (roomSeen);
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) tavra::test::waitLimitMs);
}

// Packets of a connection are bounded by its window, so the dispatcher never drops them; datagrams
// have only the queue's limit, and what it drops is logged.
TEST (ReceiveWindow, ADispatcherDropsOnlyPacketsWithoutAPlaceAndLogsTheDrops)
{
    tavra::test::LogCapture log;
    MessageClientMap map;
    MessageDispatcher dispatcher (map, 2);
    std::vector<int> received;
    map.addHandler<Command> ([&] (const Command& c) { received.push_back (c.commandId); });

    auto window = std::make_shared<ReceiveWindow>();

    // The message thread is busy here, so nothing is drained while enqueuing.
    for (int i = 0; i < 5; ++i)
    {
        auto packet = commandPacket (i);
        packet.place = window->take ((size_t) packet.size);
        dispatcher.enqueue (packet);
    }

    // Packets 10 and 11 fill the queue's limit of 2, and 12, 13 and 14 are dropped. The five
    // packets with places are already queued and do not count towards that limit.
    for (int i = 10; i < 15; ++i)
        dispatcher.enqueue (commandPacket (i));

    // The loop's own packets are gone by now, so these five places live on in the queued copies
    // alone.
    EXPECT_EQ (window->getNumBlocks(), 5) << "the queue holds the places";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return received.size() == 7; }));

    EXPECT_EQ (received, (std::vector<int> { 0, 1, 2, 3, 4, 10, 11 }));
    EXPECT_EQ (window->getNumBlocks(), 0) << "handled packets give their places back";
    EXPECT_EQ (log.count ("Dropped 3 messages (the last from 127.0.0.1): the queue of 2 was full"), 1);
}
