/*
 * Checks which listeners receive meter levels and when. A listener names a node, a device and a
 * group; a message carries the groups of one device, and the client hands each matching listener
 * its own group. Most tests call deliver directly, which needs no network. The last one sends real
 * datagrams to a started controller and shows that a steady level is heard once, until it changes
 * or a listener joins.
 */
#include "shared/model/devices/MeterClient.h"
#include "shared/network/controller/NetworkController.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/network/ControllerTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    struct Levels : shared::MeterClient::Listener
    {
        // The fields set here say which data the listener wants. 77 and 3 match twoGroups(), and a
        // test that wants a mismatch changes them before adding the listener.
        Levels (int group, std::function<void()> onCall = {}) : call (std::move (onCall))    { nodeUid = 77; deviceKey = 3; groupIndex = group; }

        void meterValuesChanged (const juce::Array<juce::var>* values) override
        {
            // Copies the values, so nothing depends on the pointer after the call. A null pointer
            // is stored as the text "null", which sets it apart from an empty array.
            received.add (values != nullptr ? juce::var (*values) : juce::var ("null"));

            // Runs after the values are stored, so a listener that removes itself has still
            // recorded this delivery.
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
        // Group 0 has one value and group 1 has two, so a mix-up of the groups shows in the
        // result.
        m.meterValues = { juce::Array<juce::var> { -1.0 }, juce::Array<juce::var> { -2.0, -3.0 } };
        return m;
    }

    struct MeterClientFixture : public ::testing::Test
    {
        // Must stay above the client, which is constructed with it and has to be destroyed first.
        maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::ControlClient, "meters" } };
        shared::MeterClient client { controller };
    };
}

TEST_F (MeterClientFixture, SkipsAListenerWhoseGroupIsNotInTheDataAndStillServesTheNext)
{
    // The data has groups 0 and 1. Group 2 does not exist, so its listener gets no call; group 0
    // is turned into a plain 5, so its listener is called with null. The bad one is added first,
    // so stopping there would leave group1 without data.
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

    // The listeners are locals and end before the client, a fixture member, so they have to be
    // taken out here.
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
    // The lambda refers to the very object under construction, which works because it runs later,
    // during a delivery. As first is added before second, its removal in mid-delivery must not
    // make the client skip second.
    Levels first (0, [&] { client.removeListener (&first); });
    client.addListener (&first);
    client.addListener (&second);

    client.deliver (twoGroups());
    client.deliver (twoGroups());

    EXPECT_EQ (first.received.size(), 1);
    EXPECT_EQ (second.received.size(), 2);
    client.removeListener (&second);
}

TEST (MeterClientOverUdp, HearsLevelsWhenTheyChangeAndANewListenerHearsTheNextFrame)
{
    if (tavra::test::hasDefaultRoute())
        GTEST_SKIP() << "needs the private test network (scripts/with-test-network.sh)";

    maronel::network::NetworkControllerConfig config;
    config.serviceType = tavra::test::makeUniqueServiceType();
    maronel::network::NetworkController controller { config, { 1, maronel::network::NodeType::ControlClient, "meters" } };
    shared::MeterClient client { controller };
    ASSERT_TRUE (controller.start());
    ASSERT_GT (controller.getUdpPort(), 0);

    juce::DatagramSocket sender (false);
    ASSERT_TRUE (sender.bindToPort (0));
    juce::int32 sequence = 0;

    // Each batch ends with a marker on another device, so that once it is heard the batch has been judged.
    const auto sendBatch = [&] (int count, juce::var level)
    {
        auto message = twoGroups();

        // Runs to count inclusive: sendBatch (5, 0) sends five messages for device 3 and a sixth,
        // the marker, for device 9.
        for (int i = 0; i <= count; ++i)
        {
            message.deviceKey = i < count ? 3 : 9;
            message.meterValues = { juce::Array<juce::var> { level }, juce::Array<juce::var> { level, level } };
            // Goes on rising across batches, so no later datagram repeats an earlier number.
            message.sequence = ++sequence;
            const auto bytes = tavra::test::controller::payloadOf (message);
            sender.write ("127.0.0.1", controller.getUdpPort(), bytes.data(), (int) bytes.size());
        }
    };

    Levels first (1), marker (0);
    marker.deviceKey = 9;
    client.addListener (&first);
    client.addListener (&marker);

    // Counts markers since the start of the test, not since the last batch, so the batches wait
    // for 1, 2, 3 and 4.
    const auto batchHeard = [&] (int markers) { return tavra::test::pumpMessagesUntil ([&] { return marker.received.size() >= markers; }); };

    sendBatch (5, 0);
    ASSERT_TRUE (batchHeard (1));
    EXPECT_EQ (first.received.size(), 1) << "silence is heard once";

    sendBatch (4, 20000);
    ASSERT_TRUE (batchHeard (2));
    EXPECT_EQ (first.received.size(), 2) << "a steady level is heard once";

    sendBatch (3, 0);
    ASSERT_TRUE (batchHeard (3));
    EXPECT_EQ (first.received.size(), 3);

    Levels second (1);
    client.addListener (&second);
    // The level is still 0 as in the batch before, so the frame is heard just because a listener
    // joined. It goes to all matching listeners, which is why first reaches 4 and the marker
    // arrives as well.
    sendBatch (3, 0);
    ASSERT_TRUE (batchHeard (4));
    EXPECT_EQ (second.received, (juce::Array<juce::var> { juce::var (juce::Array<juce::var> { 0, 0 }) })) << "a new listener hears the silence";
    EXPECT_EQ (first.received.size(), 4);

    for (auto* l : { &first, &marker, &second })
        client.removeListener (l);

    controller.stop();
}
