#include "device_server/services/UacMeterServer.h"

#include "shared/network/controller/NetworkController.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/network/TestNetwork.h"

#include <gtest/gtest.h>

namespace
{
    struct MeterServerTest : public ::testing::Test
    {
        maronel::network::NetworkController controller { {}, { 55, maronel::network::NodeType::Server, "meters" } };
        maronel::network::MessageBroadcaster broadcaster { controller };
        shared::Device device;

        MeterServerTest()    { device.tree.setProperty ("key", 4, nullptr); }

        void publish()
        {
            juce::ValueTree node ("Node", { { "uid", (juce::int64) 1234567890123LL } });
            node.appendChild (juce::ValueTree ("Devices"), nullptr);
            node.getChild (0).appendChild (device.tree, nullptr);
            published = node;
        }

        juce::ValueTree published;
    };
}

TEST_F (MeterServerTest, DescribesGroupsInTheDevicesOwnMetersNode)
{
    juce::ValueTree existing ("Meters", { { "mark", 1 } });
    device.tree.appendChild (existing, nullptr);

    MeterServer meters (device, broadcaster);
    EXPECT_EQ (meters.getMetersTree(), existing);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (meters.addMeterGroup ({ "G" + juce::String (i), 2, -1, { "a", "b" } }, [] { return juce::var(); }), i);

    EXPECT_EQ (meters.addMeterGroup ({ "Fixed", 1, 9, { "x" } }, {}), 9); // given keys are not described

    ASSERT_EQ (existing.getNumChildren(), 3);
    EXPECT_EQ (device.tree.getNumChildren(), 1);

    for (int i = 0; i < 3; ++i)
    {
        const auto group = existing.getChild (i);
        EXPECT_EQ (group.getType().toString(), "MtrGrp");
        EXPECT_EQ ((int) group["key"], i);
        EXPECT_EQ ((int) group["count"], 2);
        EXPECT_EQ (group.getChild (1)["name"].toString(), "b");
    }
}

TEST_F (MeterServerTest, ReadsNothingUntilPublishedAndSendsNothingWithoutAClient)
{
    MeterServer meters (device, broadcaster);
    int reads = 0;
    meters.addMeterGroup ({ "PRE", 1, -1, { "a" } }, [&reads] { ++reads; return juce::var (juce::Array<juce::var> { 1 }); });

    meters.sendMeters();
    EXPECT_FALSE (meters.isEnabled());
    EXPECT_EQ (reads, 0);

    publish();
    ASSERT_TRUE (meters.isEnabled());
    const auto sequence = controller.getNextSequenceNumber();
    meters.sendMeters();
    EXPECT_EQ (reads, 1);
    EXPECT_EQ (controller.getNextSequenceNumber(), sequence);

    // A device already published when its meter server is made is enabled at once.
    MeterServer late (device, broadcaster);
    EXPECT_TRUE (late.isEnabled());
}

TEST_F (MeterServerTest, AnAudioClassDeviceReadsOnEveryNinthTimerCall)
{
    UacMeterServer meters (device, broadcaster);
    juce::Array<int> readAt;
    int call = 0;
    meters.addMeterGroup ({ "PRE", 1, -1, { "a" } }, [&] { readAt.add (call); return juce::var(); });
    publish();

    for (call = 1; call <= 27; ++call)
        meters.pollingTimerCallback();

    EXPECT_EQ (readAt, (juce::Array<int> { 9, 18, 27 }));
}

TEST (UacMeterServer, IsDueOnlyWhilePublishedAndAClientIsConnected)
{
    const auto serviceType = tavra::test::makeUniqueServiceType();
    maronel::network::NetworkController controller { tavra::test::makeControllerConfig (serviceType, 500),
                                                     { tavra::test::makeUniqueNodeId(), maronel::network::NodeType::Server, "meters" } };
    maronel::network::MessageBroadcaster broadcaster { controller };
    shared::Device device;
    UacMeterServer meters (device, broadcaster);
    int reads = 0;
    meters.addMeterGroup ({ "PRE", 1, -1, { "a" } }, [&reads] { ++reads; return juce::var(); });
    controller.start();

    // Nobody to send to: the device's meters are not worth reading.
    EXPECT_EQ (meters.getCallsUntilDue(), UacMeterServer::notDue);

    juce::ValueTree node ("Node", { { "uid", (juce::int64) 42 } });
    node.appendChild (juce::ValueTree ("Devices"), nullptr);
    node.getChild (0).appendChild (device.tree, nullptr);
    EXPECT_EQ (meters.getCallsUntilDue(), UacMeterServer::notDue);

    {
        tavra::test::TestClient client { serviceType, tavra::test::makeUniqueNodeId() };
        ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return meters.getCallsUntilDue() != UacMeterServer::notDue; }));
        EXPECT_EQ (meters.getCallsUntilDue(), 9);
    }

    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return meters.getCallsUntilDue() == UacMeterServer::notDue; }));
    controller.stop();
}
