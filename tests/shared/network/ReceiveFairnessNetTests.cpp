#include "tests/support/network/RawPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

using namespace maronel::network;
using namespace tavra::test;

namespace
{
    using FairnessTest = PrivateNetworkTest;

    std::vector<juce::uint8> commandFrame (int source, int sequence)
    {
        controller::Command command;
        command.deviceKey = source;
        command.commandId = sequence;
        return frameOf (command);
    }
}

// One client sends as fast as it can, and each of its messages costs the server's message thread a
// little: the server reads that client less, loses none of its messages and serves the other at once:
// only what the flooding client's receive window holds goes ahead of each of the other's messages,
// however busy the machine.
TEST_F (FairnessTest, AClientThatFloodsTheServerIsSlowedAndAnotherClientsMessagesAllArriveSoon)
{
    LogCapture log;
    auto server = startServer();
    constexpr int floodSource = 1, otherSource = 2, numOther = 20;

    std::vector<int> floodHandled;
    std::map<int, size_t> floodHandledWhenOtherHandled;

    server->getMessageClientMap().addHandler<controller::Command> ([&] (const controller::Command& c)
    {
        if (c.deviceKey == otherSource)
        {
            floodHandledWhenOtherHandled[c.commandId] = floodHandled.size();
            return;
        }

        floodHandled.push_back (c.commandId);
        const auto until = juce::Time::getMillisecondCounterHiRes() + 0.05;

        while (juce::Time::getMillisecondCounterHiRes() < until) {}
    });

    const auto floodId = makeUniqueNodeId(), otherId = makeUniqueNodeId();
    RawPeer flooder (server->getTcpPort()), other (server->getTcpPort());
    ASSERT_TRUE (flooder.announce (floodId) && other.announce (otherId));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isConnectedNode (*server, floodId) && isConnectedNode (*server, otherId); }));

    std::atomic<bool> stop { false };
    std::atomic<int> floodSent { 0 };
    std::thread flood ([&]
    {
        while (! stop)
        {
            std::vector<juce::uint8> batch;

            for (int i = 0; i < 256; ++i)
            {
                const auto frame = commandFrame (floodSource, floodSent + i);
                batch.insert (batch.end(), frame.begin(), frame.end());
            }

            if (! flooder.send (batch))
                break;

            floodSent += 256;
        }
    });

    // Ends the flood on every way out of the test, a failed assertion's too.
    auto endFlood = [&]
    {
        stop = true;
        ::shutdown (flooder.socket.getRawSocketHandle(), SHUT_RDWR);

        if (flood.joinable())
            flood.join();
    };
    const std::unique_ptr<void, std::function<void (void*)>> floodEnds (&flood, [&] (void*) { endFlood(); });

    // The flood has filled whatever waits on the server's side.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return floodHandled.size() > 2000; }));

    std::map<int, size_t> floodHandledWhenOtherSent;

    for (int i = 0; i < numOther; ++i)
    {
        floodHandledWhenOtherSent[i] = floodHandled.size();
        ASSERT_TRUE (other.send (commandFrame (otherSource, i)));

        // The flood goes on meanwhile; the next message goes once this one is handled.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return floodHandledWhenOtherHandled.count (i) > 0; }))
            << "message " << i << " of the other client was never handled";
    }

    const auto allArrived = floodHandledWhenOtherHandled.size() == (size_t) numOther;
    endFlood();

    EXPECT_TRUE (allArrived) << (numOther - (int) floodHandledWhenOtherHandled.size()) << " of " << numOther << " lost";

    // What may wait ahead: the flood's receive window (all that ever goes ahead here), and what the
    // flood's reader takes in while the other's reader waits to be scheduled on a busy machine. Without
    // the window it would be all the flood had sent, hundreds of thousands.
    const auto mostAhead = (size_t) (10 * ReceiveWindow::defaultMaximumBlocks);
    size_t mostHandledAhead = 0;

    for (const auto& [sequence, handledAt] : floodHandledWhenOtherHandled)
        mostHandledAhead = std::max (mostHandledAhead, handledAt - floodHandledWhenOtherSent[sequence]);

    EXPECT_LE (mostHandledAhead, mostAhead) << "flood messages handled ahead of one of the other client's";

    // The flooding client lost nothing either: it was only read less.
    ASSERT_FALSE (floodHandled.empty());
    EXPECT_TRUE (std::is_sorted (floodHandled.begin(), floodHandled.end()));
    EXPECT_EQ (floodHandled.back() + 1 - (int) floodHandled.size(), 0) << "flood messages missing among the first "
                                                                        << floodHandled.back() + 1;
    EXPECT_EQ (log.countStartingWith ("Dropped"), 0);
}
