#include "tests/support/models/TavraMiniParameterMap.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/RecordedMeterLevels.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/RecordingDeviceServerHost.h"
#include "tests/support/models/UsbDeviceServer.h"
#include "tests/support/usb/EmulatedUsbBus.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <gtest/gtest.h>

using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    /** A TAVRA Mini on an emulated USB bus, a device server that finds it through its vendor-request
        watcher, and a client on the loopback network that mirrors what the server publishes.
    */
    struct MiniEndToEnd : public ::testing::Test
    {
        void SetUp() override
        {
            if (! tavra::test::EmulatedUsbBus::isAvailable())
                GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";

            if (! simulator.isUsable())
                GTEST_SKIP() << "the simulated driver library is not built";

            bus = std::make_unique<tavra::test::EmulatedUsbBus>();
            mini = bus->plug ({ "1-2", 5 });

            for (const auto& [address, bytes] : tavra::test::makeTavraMiniParameterValues())
                mini->setParameter (address, bytes);

            mini->setMeterLevels (0, { 100, 200 });
            mini->setMeterLevels (1, { 1, 2, 3 });

            UsbDeviceManager::Settings settings;
            settings.usbDevices = &simulator.getDeviceList();
            settings.arrivalDelayMs = 100;
            server = std::make_unique<tavra::test::UsbDeviceServer> (serviceType, settings);
            client = std::make_unique<tavra::test::TestClient> (serviceType, tavra::test::makeUniqueNodeId());

            ASSERT_TRUE (pumpMessagesUntil ([this] { return mirroredDevice().isValid(); }, 30000));
            ASSERT_TRUE (pumpMessagesUntil ([this] { return mirroredDevice().isEquivalentTo (serverDevice()); }, 5000));
        }

        void TearDown() override
        {
            client.reset();
            server.reset();
            bus.reset();
        }

        juce::ValueTree serverDevice() const { return server->server.getDevicesTree().getChild (0); }

        juce::ValueTree mirroredDevice() const
        {
            return client != nullptr ? client->getFirstMirror().getChildWithName ("Devices").getChild (0) : juce::ValueTree();
        }

        juce::ValueTree masterParameter (const char* name) const
        {
            const auto outputs = mirroredDevice().getChildWithName ("State").getChildWithName ("Outputs");
            return shared::tree::findChildParameter (outputs.getChild (0), name);
        }

        tavra::test::TemporaryFolder folder;
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        tavra::test::RecordingDeviceServerHost host;
        const juce::String serviceType = tavra::test::makeUniqueServiceType();
        tavra::test::SimulatedUsbAudio simulator;
        std::unique_ptr<tavra::test::EmulatedUsbBus> bus;
        std::shared_ptr<tavra::test::EmulatedVendorDevice> mini;
        std::unique_ptr<tavra::test::UsbDeviceServer> server;
        std::unique_ptr<tavra::test::TestClient> client;
    };
}

TEST_F (MiniEndToEnd, AClientSeesTheMiniAndItsWritesReachTheDevice)
{
    const auto device = mirroredDevice();
    EXPECT_EQ (device["name"].toString(), "TAVRAMini");
    EXPECT_EQ (device["serialNumber"].toString(), "TM0001234");
    EXPECT_FLOAT_EQ ((float) masterParameter ("Vol")["value"], -10.0f);

    masterParameter ("Vol").setProperty ("value", -20.0, nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return mini->getParameter ({ 5, 0, 3 }) == Bytes { 0x00, 0xEC, 0xFF, 0xFF }; }, 5000));
}

TEST_F (MiniEndToEnd, ADeviceChangeReachesTheClientWithoutAnEcho)
{
    mini->setParameter ({ 5, 0, 1 }, { 1 });
    mini->queueChangeRecords ({ 1, 0, 0, 5, 0xFF, 0, 0, 0 });   // master mute, then the end

    ASSERT_TRUE (pumpMessagesUntil ([this] { return (int) masterParameter ("Mute")["value"] == 1; }, 5000));
    pumpMessagesFor (200);
    EXPECT_EQ (mini->getParameter ({ 5, 0, 1 }), Bytes { 1 }) << "read back, never written";
}

TEST_F (MiniEndToEnd, TheLevelsReachTheMeterClient)
{
    const auto nodeUid = server->controller.getNodeInfo().id;
    const int key = mirroredDevice()["key"];
    tavra::test::RecordedMeterLevels pre (client->meters, nodeUid, key, 0), post (client->meters, nodeUid, key, 1);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! pre.isEmpty() && ! post.isEmpty(); }, 10000));
    EXPECT_EQ (pre.first(), "[100, 200]");
    EXPECT_EQ (post.first(), "[1, 2, 3]");
}

TEST_F (MiniEndToEnd, UnpluggingWithdrawsTheMiniAndAsksTheServerToQuit)
{
    const int key = serverDevice()["key"];
    EXPECT_TRUE (server->commands.hasCommand (key, 13));

    bus->unplug ("1-2");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! mirroredDevice().isValid(); }, 10000));
    EXPECT_EQ (server->server.getDevicesTree().getNumChildren(), 0);
    EXPECT_FALSE (server->commands.hasCommand (key, 13));
    EXPECT_EQ (host.quitRequests, 1);
}
