#include "WireBytes.h"

#include "shared/network/messages/AnnounceMessage.h"
#include "shared/network/messages/CommandMessage.h"
#include "shared/network/messages/GoodByeMessage.h"
#include "shared/network/messages/ReceivedText.h"
#include "shared/network/dispatch/MessageDispatcher.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace maronel::network;
using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;

namespace
{
    using Command = shared::messages::CommandMessage<106>;

    Packet packetOf (const BaseMessage& message)
    {
        Packet packet (1000, Packet::udpTransport);
        packet.address = "127.0.0.1";
        packet.writeMessage (message);
        return packet;
    }

    Packet commandPacket (int commandId)
    {
        Command command;
        command.commandId = commandId;
        return packetOf (command);
    }

    Packet rawPacket (std::initializer_list<juce::uint8> bytes)
    {
        Packet packet ((int) bytes.size(), Packet::udpTransport);
        std::copy (bytes.begin(), bytes.end(), packet.data.begin());
        packet.size = (juce::int32) bytes.size();
        return packet;
    }

    struct DispatcherFixture : public ::testing::Test
    {
        MessageClientMap map;
        MessageDispatcher dispatcher { map };
        std::vector<int> receivedCommands;

        void receiveCommands()
        {
            map.addHandler<Command> ([this] (const Command& c) { receivedCommands.push_back (c.commandId); });
        }
    };
}

TEST_F (DispatcherFixture, DeliversToTheHandlerOfTheMessageTypeWithTheEnvelope)
{
    GoodByeMessage received;
    map.addHandler<GoodByeMessage> ([&] (const GoodByeMessage& m) { received = m; });

    GoodByeMessage goodBye;
    goodBye.nodeId = 1234;
    auto packet = packetOf (goodBye);
    packet.address = "198.51.100.2";
    dispatcher.enqueue (packet);
    packet.data.assign (packet.data.size(), 0); // the queue holds its own copy

    ASSERT_TRUE (pumpMessagesUntil ([&] { return received.nodeId == 1234; }));
    EXPECT_EQ (received.address, "198.51.100.2");
    EXPECT_EQ (received.transport, Packet::udpTransport);
}

TEST_F (DispatcherFixture, The1001stQueuedPacketIsDroppedAndTheFirst1000ArriveInOrder)
{
    receiveCommands();

    // The message thread is busy here, so nothing is drained while enqueuing.
    for (int i = 0; i < 1001; ++i)
        dispatcher.enqueue (commandPacket (i));

    EXPECT_EQ (dispatcher.getNumQueued(), 1000);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return receivedCommands.size() == 1000; }));
    pumpMessagesFor (50);

    std::vector<int> expected (1000);
    std::iota (expected.begin(), expected.end(), 0);
    EXPECT_EQ (receivedCommands, expected);

    // Once drained, the queue accepts packets again.
    dispatcher.enqueue (commandPacket (5000));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return receivedCommands.size() == 1001; }));
    EXPECT_EQ (receivedCommands.back(), 5000);
}

TEST_F (DispatcherFixture, RegisteringAgainReplacesAndAnEmptyFunctionRemoves)
{
    int first = 0, second = 0;
    map.addHandler<Command> ([&] (const Command&) { ++first; });
    map.addHandler<Command> ([&] (const Command&) { ++second; });

    dispatcher.enqueue (commandPacket (1));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return second == 1; }));
    EXPECT_EQ (first, 0);

    map.addHandler<Command> ({});
    EXPECT_FALSE (map.hasHandler (106));
    dispatcher.enqueue (commandPacket (2));
    pumpMessagesFor (50);
    EXPECT_EQ (second, 1);
}

TEST_F (DispatcherFixture, DropsUndecodablePacketsAndKeepsDelivering)
{
    receiveCommands();
    int announces = 0;
    map.addHandler<AnnounceMessage> ([&] (const AnnounceMessage&) { ++announces; });

    dispatcher.enqueue (rawPacket ({}));                              // empty payload
    dispatcher.enqueue (rawPacket ({ 0x63, 0, 0, 0, 1 }));            // a type without a handler
    dispatcher.enqueue (rawPacket ({ 106, 0, 0, 0, 1, 106, 0, 0 }));  // ends inside its header
    auto truncatedAnnounce = packetOf (AnnounceMessage());
    truncatedAnnounce.size -= 1;
    dispatcher.enqueue (truncatedAnnounce);
    dispatcher.enqueue (commandPacket (7));

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! receivedCommands.empty(); }));
    EXPECT_EQ (receivedCommands, std::vector<int> { 7 });
    EXPECT_EQ (announces, 0);
}

TEST_F (DispatcherFixture, AHandlerThatThrowsLosesOnlyItsOwnMessage)
{
    map.addHandler<Command> ([this] (const Command& c)
    {
        if (c.commandId == 1)
            throw std::runtime_error ("handler failed");

        receivedCommands.push_back (c.commandId);
    });

    dispatcher.enqueue (commandPacket (1));
    dispatcher.enqueue (commandPacket (2));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! receivedCommands.empty(); }));
    EXPECT_EQ (receivedCommands, std::vector<int> { 2 });
}

TEST_F (DispatcherFixture, PacketsFromTwoThreadsAreAllDeliveredWhole)
{
    std::vector<juce::String> names;
    map.addHandler<AnnounceMessage> ([&] (const AnnounceMessage& m) { names.push_back (m.name); });

    auto sendFrom = [this] (const juce::String& prefix)
    {
        for (int i = 0; i < 200; ++i)
        {
            AnnounceMessage announce;
            announce.name = prefix + juce::String (i) + juce::String::repeatedString ("x", 500);
            dispatcher.enqueue (packetOf (announce));
        }
    };

    std::thread a (sendFrom, "a"), b (sendFrom, "b");
    a.join();
    b.join();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return names.size() == 400; }));

    // A torn packet would not decode, or not to one of these names (cut as every peer's name is).
    std::multiset<juce::String> expected;

    for (const auto* prefix : { "a", "b" })
        for (int i = 0; i < 200; ++i)
            expected.insert (cleanPeerName (prefix + juce::String (i) + juce::String::repeatedString ("x", 500)));

    EXPECT_EQ (std::multiset<juce::String> (names.begin(), names.end()), expected);
}

TEST (MessageDispatcher, AHandlerMayDestroyItsOwnDispatcher)
{
    auto map = std::make_unique<MessageClientMap>();
    auto dispatcher = std::make_unique<MessageDispatcher> (*map);
    int calls = 0;

    map->addHandler<Command> ([&] (const Command&)
    {
        ++calls;
        dispatcher.reset();
    });

    dispatcher->enqueue (commandPacket (1));
    dispatcher->enqueue (commandPacket (2));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return dispatcher == nullptr; }));
    pumpMessagesFor (50);
    EXPECT_EQ (calls, 1);
}

// A connection reads its next message as soon as one is handled, so a flooding peer keeps the queue from
// ever running dry: whoever runs the message loop still gets it back, and the flood is still handled.
TEST_F (DispatcherFixture, APeerThatRefillsTheQueueAsFastAsItDrainsLeavesTheMessageLoopToItsCaller)
{
    // Far more than one turn handles; a dispatcher that never hands the loop back reaches it.
    constexpr int floodLength = 1000000;
    bool flooding = true;
    int handled = 0;

    map.addHandler<Command> ([&] (const Command& c)
    {
        ++handled;

        if (flooding && handled < floodLength)
            dispatcher.enqueue (commandPacket (c.commandId + 1));
    });

    dispatcher.enqueue (commandPacket (0));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return handled > 0; }));
    EXPECT_LT (handled, floodLength) << "the loop's caller got it back only once the flood had ended";

    const auto handedBackAt = handled;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return handled > handedBackAt; })) << "the flood was left unhandled";

    flooding = false;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return dispatcher.getNumQueued() == 0; }));
}

// As a connection's reader does, the next message comes in a message of its own, posted when one is
// handled: the queue runs dry after every packet, yet the event loop never does, and a dispatcher that
// counted a turn per drain would keep the loop from its caller for as long as the flood lasts.
TEST_F (DispatcherFixture, APeerWhoseNextMessageIsPostedWhenOneIsHandledLeavesTheMessageLoopToItsCaller)
{
    // The flood ends by itself at the wait limit, so that the old fault shows as a failure, not a hang.
    const auto floodEndsAt = juce::Time::getMillisecondCounterHiRes() + tavra::test::waitLimitMs;
    auto flooding = std::make_shared<bool> (true);
    int handled = 0;

    map.addHandler<Command> ([&, flooding] (const Command& c)
    {
        ++handled;

        if (*flooding && juce::Time::getMillisecondCounterHiRes() < floodEndsAt)
            juce::MessageManager::callAsync ([this, flooding, next = c.commandId + 1]
            {
                if (*flooding)
                    dispatcher.enqueue (commandPacket (next));
            });
    });

    dispatcher.enqueue (commandPacket (0));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return handled > 0; }));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes(), floodEndsAt) << "the loop's caller got it back only once the flood had ended";

    const auto handedBackAt = handled;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return handled > handedBackAt; })) << "the flood was left unhandled";

    *flooding = false;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return dispatcher.getNumQueued() == 0; }));
    ASSERT_TRUE (tavra::test::pumpPostedMessages());
}
