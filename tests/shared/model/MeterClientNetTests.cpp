#include "shared/model/devices/MeterClient.h"
#include "shared/network/controller/NetworkController.h"

#include <gtest/gtest.h>

namespace
{
    struct Levels : shared::MeterClient::Listener
    {
        Levels (int group, std::function<void()> onCall = {}) : call (std::move (onCall))    { nodeUid = 77; deviceKey = 3; groupIndex = group; }

        void meterValuesChanged (const juce::Array<juce::var>* values) override
        {
            received.add (values != nullptr ? juce::var (*values) : juce::var ("null"));

            if (call)
                call();
        }

        std::function<void()> call;
        juce::Array<juce::var> received;
    };

    shared::messages::DeviceMeterDataMessage twoGroups()
    {
        shared::messages::DeviceMeterDataMessage m;
        m.nodeUid = 77;
        m.deviceKey = 3;
        m.meterValues = { juce::Array<juce::var> { -1.0 }, juce::Array<juce::var> { -2.0, -3.0 } };
        return m;
    }

    struct MeterClientFixture : public ::testing::Test
    {
        maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::ControlClient, "meters" } };
        shared::MeterClient client { controller };
    };
}

TEST_F (MeterClientFixture, SkipsAListenerWhoseGroupIsNotInTheDataAndStillServesTheNext)
{
    Levels badGroup (2), group1 (1), notAnArray (0);
    auto message = twoGroups();
    message.meterValues[0] = 5;

    client.addListener (&badGroup);
    client.addListener (&group1);
    client.addListener (&notAnArray);
    client.addListener (&group1); // ignored: already there

    client.deliver (message);

    EXPECT_TRUE (badGroup.received.isEmpty());
    EXPECT_EQ (group1.received, (juce::Array<juce::var> { juce::var (juce::Array<juce::var> { -2.0, -3.0 }) }));
    EXPECT_EQ (notAnArray.received, (juce::Array<juce::var> { "null" }));

    for (auto* l : { &badGroup, &group1, &notAnArray })
        client.removeListener (l);
}

TEST_F (MeterClientFixture, DeliversOnlyToListenersOfTheSameNodeAndDevice)
{
    Levels otherNode (0), otherDevice (0), same (0);
    otherNode.nodeUid = 78;
    otherDevice.deviceKey = 4;

    for (auto* l : { &otherNode, &otherDevice, &same })
        client.addListener (l);

    client.deliver (twoGroups());
    EXPECT_TRUE (otherNode.received.isEmpty());
    EXPECT_TRUE (otherDevice.received.isEmpty());
    EXPECT_EQ (same.received.size(), 1);

    for (auto* l : { &otherNode, &otherDevice, &same })
        client.removeListener (l);
}

TEST_F (MeterClientFixture, AListenerMayRemoveItselfDuringADelivery)
{
    Levels second (1);
    Levels first (0, [&] { client.removeListener (&first); });
    client.addListener (&first);
    client.addListener (&second);

    client.deliver (twoGroups());
    client.deliver (twoGroups());

    EXPECT_EQ (first.received.size(), 1);
    EXPECT_EQ (second.received.size(), 2);
    client.removeListener (&second);
}
