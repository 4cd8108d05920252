// The meter bridge fed by a device server in this process with the simulated TAVRA plugged in.

#include "control_app/panels/meters/MeterBridge.h"
#include "device_server/models/tavra/TeskUsbDeviceInterface.h"
#include "tests/control_app/panels/WindowOnTestDisplay.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/control_app/SimulatedTavraTest.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    constexpr const char* instanceId = "USB\\SIM\\TAVRA-METERS";
    constexpr int preMeterEntity = 14, postMeterEntity = 15;

    struct MeterBridgeNetTest : SimulatedTavraTest
    {
        MeterBridgeNetTest() : SimulatedTavraTest (instanceId, "_mb") {}

        void SetUp() override
        {
            // The condition holds once two meter banks hang under "Meters". While that node is
            // missing, getChildWithName gives an invalid tree, which counts no children, so asking
            // too early just gives false.
            startServer ([this] { return meters().getNumChildren() >= 2; });
        }

        juce::ValueTree meters() const      { return device().getChildWithName ("Meters"); }

        /** The device server's meter server of the simulated TAVRA, or null. */
        MeterServer* meterServer() const
        {
            // A null from the lookup and an interface of another kind both end up as null here,
            // because dynamic_cast passes null on.
            auto* tavra = dynamic_cast<TeskUsbDeviceInterface*> (server->devices.getInterface (juce::String (instanceId)));
            return tavra != nullptr ? tavra->getMeterServer() : nullptr;
        }

        /** Sets the first level of a meter bank on the device (a 16-bit word, low byte first). */
        void setFirstLevel (int entity, int level)
        {
            // 32767 is 0x7fff, so the low byte "ff" comes first and then "7f". The padding keeps
            // two digits per byte: 5 becomes "0500". Levels must stay within 0 to 65535 to fit the
            // four digits.
            const auto hex = juce::String::toHexString (level & 0xff).paddedLeft ('0', 2) + juce::String::toHexString (level >> 8).paddedLeft ('0', 2);
            ASSERT_TRUE (simulator.execute ("set-mem " + juce::String (instanceId) + " " + juce::String (entity) + " 0 " + hex).ok);
        }

        /** The level reaches the first meter's target, then the bar within two of its frames. */
        void expectTheBarToFollow (MeterBridge& bridge, int level)
        {
            auto& meter = bridge.getGroup()->getMeter (0);
            const auto db = BaseMeterComponent::meterValueToDb (level);
            // A failed ASSERT leaves only this helper; the test that called it goes on with its
            // next line.
            ASSERT_TRUE (pumpMessagesUntil ([&] { return meter.getTargetDb() == db; }, 10000)) << "level " << level;

            const auto arrivedAt = meter.getFrameCounter();
            // The bar's height spans 66 dB: 0 dB fills it, 32767 (about -6 dB) fills about 91 % of
            // it, cut to whole pixels. Use levels from -66 dB up, since the formula turns negative
            // below that.
            const auto expectedLit = (int) ((db + 66.0) / 66.0 * meter.getMeterArea().getHeight());
            ASSERT_TRUE (pumpMessagesUntil ([&] { return meter.getLitHeight() == expectedLit; }, 2000));
            EXPECT_LE (meter.getFrameCounter() - arrivedAt, 2);
        }

    };
}

TEST_F (MeterBridgeNetTest, FollowsTheLevelsTheDeviceServerSendsForTheShownSet)
{
    MeterBridge bridge (client->meters, false);
    bridge.setBounds (0, 0, 1000, 300);
    bridge.setMeters (meters());
    ASSERT_EQ (bridge.getNumMeters(), 16);

    setFirstLevel (preMeterEntity, 65535);
    expectTheBarToFollow (bridge, 65535);
    EXPECT_EQ (bridge.getGroup()->getMeter (0).getLitHeight(), bridge.getGroup()->getMeter (0).getMeterArea().getHeight());

    // triggerClick only posts the click, so messages have to be pumped before the selected set
    // changes.
    bridge.getPostButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return bridge.getSelectedSet() == MeterBridge::post; }));
    // The pre bank still stands at 65535, so a bar at about -6 dB must come from the post bank.
    setFirstLevel (postMeterEntity, 32767);
    expectTheBarToFollow (bridge, 32767);
}

TEST_F (MeterBridgeNetTest, AMinimisedWindowsBridgeLetsTheServerStopReadingItsMetersAndHasTheirLevelAgainOnceRestored)
{
    MeterBridge bridge (client->meters, false);
    bridge.setBounds (0, 0, 1000, 300);
    bridge.setMeters (meters());
    // Declared after the bridge it shows, so it is destroyed before the bridge.
    WindowOnTestDisplay window (bridge);
    auto* taken = meterServer();
    ASSERT_NE (taken, nullptr);
    const auto pre = maronel::network::MeterRequestMessage::groupBit (MeterBridge::pre);
    // The mask must equal the pre bit exactly: the post group must not be read as well.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return taken->getGroupsTaken() == pre; }, 10000));
    setFirstLevel (preMeterEntity, 65535);
    expectTheBarToFollow (bridge, 65535);

    ASSERT_TRUE (window.setMinimisedAsAWindowManagerWould (true));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return taken->getGroupsTaken() == 0; }, 10000));

    // The level the device reached while nobody looked is the bar's once the window is back.
    setFirstLevel (preMeterEntity, 32767);
    ASSERT_TRUE (window.setMinimisedAsAWindowManagerWould (false));
    // The target stood at 0 dB before the window was minimised, so reaching about -6 dB shows that
    // newer levels came through.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return bridge.getGroup()->getMeter (0).getTargetDb() == BaseMeterComponent::meterValueToDb (32767); }, 10000));
    EXPECT_EQ (taken->getGroupsTaken(), pre);
}
