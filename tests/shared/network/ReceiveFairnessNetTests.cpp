#include "tests/support/network/RawPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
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
// little: the server reads that client less, loses none of its messages and serves the other at once.
TEST_F (FairnessTest, AClientThatFloodsTheServerIsSlowedAndAnotherClientsMessagesAllArriveSoon)
{
    LogCapture log;
    auto server = startServer();
    constexpr int floodSource = 1, otherSource = 2, numOther = 20;

    std::vector<int> floodHandled;
    std::map<int, double> otherHandledMs;

    server->getMessageClientMap().addHandler<controller::Command> ([&] (const controller::Command& c)
    {
        if (c.deviceKey == otherSource)
        {
            otherHandledMs[c.commandId] = juce::Time::getMillisecondCounterHiRes();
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

    // The flood has filled whatever waits on the server's side.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return floodHandled.size() > 2000; }));

    std::map<int, double> sentMs;

    for (int i = 0; i < numOther; ++i)
    {
        sentMs[i] = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (other.send (commandFrame (otherSource, i)));
        pumpMessagesFor (50); // the flood goes on meanwhile
    }

    const auto allArrived = pumpMessagesUntil ([&] { return otherHandledMs.size() == (size_t) numOther; });

    stop = true;
    ::shutdown (flooder.socket.getRawSocketHandle(), SHUT_RDWR);
    flood.join();

    EXPECT_TRUE (allArrived) << (numOther - (int) otherHandledMs.size()) << " of " << numOther << " lost";

    double latest = 0;

    for (const auto& [sequence, handledMs] : otherHandledMs)
        latest = juce::jmax (latest, handledMs - sentMs[sequence]);

    EXPECT_LT (latest, 1000.0) << "the slowest of the other client's messages took " << latest << " ms";

    // The flooding client lost nothing either: it was only read less.
    ASSERT_FALSE (floodHandled.empty());
    EXPECT_TRUE (std::is_sorted (floodHandled.begin(), floodHandled.end()));
    EXPECT_EQ (floodHandled.back() + 1 - (int) floodHandled.size(), 0) << "flood messages missing among the first "
                                                                        << floodHandled.back() + 1;
    EXPECT_EQ (log.countStartingWith ("Dropped"), 0);
}
