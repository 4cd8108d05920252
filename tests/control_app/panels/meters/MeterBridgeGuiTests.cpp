/*
 * Puts a MeterBridge into a window, hides it in each way listed in windowHidings and checks that
 * levels delivered meanwhile do not reach the meters. Each pass delivers a frame while shown,
 * while hidden, after the other set was chosen in hiding, and after showing again. The target
 * level of the first meter tells which frame arrived last.
 */
#include "control_app/panels/meters/MeterBridge.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "tests/control_app/panels/WindowHiding.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/control_app/MeterTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    struct MeterBridgeOnAWindowTest : ::testing::Test
    {
        shared::ui::TeskDarkLookAndFeel lookAndFeel;
        ScopedDefaultLookAndFeel scoped { lookAndFeel };
        FixtureDevice fixture = loadFixtureDevice();
        juce::int64 uid = (juce::int64) fixture.node["uid"];
        int key = (int) fixture.device["key"];
        OfflineMeterClient meterClient;

        /** What the shown set's first meter heard of a frame with this level first in both sets. */
        double firstMeterAfter (MeterBridge& bridge, int level)
        {
            meterClient.deliver (uid, key, { levels ({ level }), levels ({ level }) });
            return bridge.getGroup()->getMeter (0).getTargetDb();
        }
    };
}

TEST_F (MeterBridgeOnAWindowTest, TakesNoMetersWhileItCannotBeSeenAndTakesThemAgainOnceItCan)
{
    // Three different levels, so that a reading tells which frame it came from.
    const auto loud = BaseMeterComponent::meterValueToDb (65535), soft = BaseMeterComponent::meterValueToDb (1000),
               half = BaseMeterComponent::meterValueToDb (32767);

    for (const auto& hiding : windowHidings)
    {
        MeterBridge bridge (meterClient.client, false);
        bridge.setBounds (0, 0, 1000, 300);
        bridge.setMeters (fixture.device.getChildWithName ("Meters"));
        // Built after the bridge, so it is destroyed before the component it shows.
        WindowOnTestDisplay window (bridge);
        ASSERT_TRUE (bridge.getGroup()->isShowing()) << hiding.what;
        EXPECT_DOUBLE_EQ (firstMeterAfter (bridge, 65535), loud) << hiding.what << ": shown";

        hiding.apply (window, bridge, true);
        ASSERT_FALSE (bridge.getGroup()->isShowing()) << hiding.what;
        EXPECT_DOUBLE_EQ (firstMeterAfter (bridge, 1000), loud) << hiding.what << ": hidden";

        // A set chosen while hidden does not take its meters either.
        bridge.getPostButton().triggerClick();
        // triggerClick posts its click as a message, so the switch has to be awaited.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return bridge.getSelectedSet() == MeterBridge::post; }));
        // Read after the switch, because the shown group is now that of post; the next frame must
        // leave this value unchanged.
        const auto before = bridge.getGroup()->getMeter (0).getTargetDb();
        EXPECT_DOUBLE_EQ (firstMeterAfter (bridge, 1000), before) << hiding.what << ": post chosen while hidden";

        hiding.apply (window, bridge, false);
        ASSERT_TRUE (bridge.getGroup()->isShowing()) << hiding.what;
        EXPECT_DOUBLE_EQ (firstMeterAfter (bridge, 32767), half) << hiding.what << ": shown again";
        // Makes sure the last reading cannot stem from the frames of 1000 sent while hidden.
        EXPECT_NE (half, soft);
    }
}
