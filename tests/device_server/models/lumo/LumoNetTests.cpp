#include "shared/model/tree/TreeQuery.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/RecordedMeterLevels.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/UsbDeviceServer.h"
#include "tests/support/network/TestNetwork.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <gtest/gtest.h>

using namespace maronel::network;
using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;

namespace
{
    struct LumoOverTheNetwork : public ::testing::Test
    {
        void SetUp() override
        {
            if (! simulator.isUsable())
                GTEST_SKIP() << "the simulated driver library is not built";

            ASSERT_NE (simulator.plug ("lumo", id), nullptr);
            server = std::make_unique<tavra::test::UsbDeviceServer> (serviceType, UsbDeviceManager::Settings { &simulator.getDeviceList(), false });
            client = std::make_unique<tavra::test::TestClient> (serviceType, tavra::test::makeUniqueNodeId());

            ASSERT_TRUE (pumpMessagesUntil ([this] { return mirroredDevice().isValid(); }, 30000));
            ASSERT_TRUE (pumpMessagesUntil ([this] { return mirroredDevice().isEquivalentTo (serverDevice()); }, 5000));
        }

        void TearDown() override
        {
            client.reset();
            server.reset();
        }

        juce::ValueTree serverDevice() const    { return server->server.getDevicesTree().getChild (0); }

        juce::ValueTree mirroredDevice() const
        {
            return client != nullptr ? client->getFirstMirror().getChildWithName ("Devices").getChild (0) : juce::ValueTree();
        }

        static juce::ValueTree parameter (const juce::ValueTree& device, const char* group, int channel, const char* name)
        {
            return shared::tree::findChildParameter (device.getChildWithName ("State").getChildWithName (group).getChild (channel), name);
        }

        int countRequests (const juce::String& start) const    { return simulator.countRequests (id, start); }

        tavra::test::TemporaryFolder folder;
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        const juce::String serviceType = tavra::test::makeUniqueServiceType();
        std::string id = "USB\\SIM\\" + std::string (::testing::UnitTest::GetInstance()->current_test_info()->name());
        tavra::test::SimulatedUsbAudio simulator;
        std::unique_ptr<tavra::test::UsbDeviceServer> server;
        std::unique_ptr<tavra::test::TestClient> client;
    };
}

TEST_F (LumoOverTheNetwork, AClientSeesTheDeviceAndItsWriteBecomesASetOfTheControl)
{
    EXPECT_EQ (mirroredDevice()["name"].toString(), "Lumo");
    EXPECT_EQ ((double) parameter (mirroredDevice(), "Inputs", 0, "Gain")["value"], -8.0);

    parameter (mirroredDevice(), "Inputs", 1, "Gain").setProperty ("value", 6.0, nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return countRequests ("SET CUR entity=58 selector=1 channel=1 length=4 data=00060000") == 1; }, 5000));
    pumpMessagesFor (100);
    EXPECT_EQ (countRequests ("SET"), 1);
}

TEST_F (LumoOverTheNetwork, AFrontPanelChangeReachesTheClientWithNoWriteEchoedToTheDevice)
{
    simulator.execute ("clear-log " + juce::String (id));
    ASSERT_TRUE (simulator.execute ("set " + juce::String (id) + " 59 0 0 00ecffff").ok);   // -20 dB

    ASSERT_TRUE (pumpMessagesUntil ([&] { return (double) parameter (mirroredDevice(), "Outputs", 0, "Volume")["value"] == -20.0; }, 5000));
    pumpMessagesFor (300);
    EXPECT_EQ (countRequests ("SET"), 0);
}

TEST_F (LumoOverTheNetwork, TheMixerLevelsReachTheMeterClient)
{
    const auto nodeUid = server->controller.getNodeInfo().id;
    const int key = mirroredDevice()["key"];
    tavra::test::RecordedMeterLevels inputs (client->meters, nodeUid, key, 0), outputs (client->meters, nodeUid, key, 1);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! inputs.isEmpty() && ! outputs.isEmpty(); }, 10000));
    EXPECT_EQ (inputs.first(), "[100, 200, 300, 400, 500, 600]");
    EXPECT_EQ (outputs.first(), "[700, 800]");
}

TEST_F (LumoOverTheNetwork, UnpluggingWithdrawsTheNodeFromTheClientAndDropsItsCommands)
{
    const int key = serverDevice()["key"];
    EXPECT_TRUE (server->commands.hasCommand (key, 0));

    simulator.execute ("unplug " + juce::String (id));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! mirroredDevice().isValid(); }, 5000));
    EXPECT_EQ (server->server.getDevicesTree().getNumChildren(), 0);
    EXPECT_FALSE (server->commands.hasCommand (key, 0) || server->commands.hasCommand (key, 1));
}
