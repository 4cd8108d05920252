/*
 * Opens a meter window on an offline client and checks its title, its content and how its smallest
 * size follows the number of meters. The window wraps its meter bridge in a content component, and
 * each call to setMeters hands it a tree whose first child's children are counted as meters. With
 * the fixture's 16 meters, or with four, the content needs 680 px; with three or fewer it may go
 * down to 300 px, while the height stays at 400.
 */
#include "control_app/shell/MeterWindow.h"
#include "control_app/shell/TeskWindowContent.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "tests/support/control_app/MeterTestSupport.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

#include <gtest/gtest.h>

using namespace tavra::test;

TEST (MeterWindow, ShowsAnExtendedBridgeBelowItsHeaderAndShrinksTo300PxForThreeMeters)
{
    shared::ui::TeskDarkLookAndFeel lookAndFeel;
    ScopedDefaultLookAndFeel scoped (lookAndFeel);
    OfflineMeterClient meterClient;
    int closed = 0;
    MeterWindow window (meterClient.client, juce::ValueTree ("MeteringWindow"), [&] { ++closed; });

    EXPECT_EQ (window.getName(), "METERING");
    EXPECT_EQ (window.getMinimumContentSize(), juce::Point<int> (680, 400));
    auto* content = dynamic_cast<TeskWindowContent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getContent(), &window.getBridge());
    EXPECT_TRUE (window.getBridge().isExtended());

    const auto fixture = loadFixtureDevice();
    auto meters = fixture.device.getChildWithName ("Meters");
    window.setMeters (meters);
    EXPECT_EQ (window.getBridge().getNumMeters(), 16);
    EXPECT_EQ (window.getMinimumContentSize(), juce::Point<int> (680, 400));

    // Three meters fit 300 px; four need the wide window.
    struct Case { int meters; int width; };

    for (const auto& c : { Case { 4, 680 }, Case { 3, 300 }, Case { 0, 300 } })
    {
        // A ValueTree is a handle on shared data, so removing from set also changes meters. The
        // cuts add up over the cases, from 16 to 4 to 3 to 0, which is why the cases must run from
        // most to fewest.
        auto set = meters.getChild (0);

        while (set.getNumChildren() > c.meters)
            set.removeChild (set.getNumChildren() - 1, nullptr);

        window.setMeters (meters);
        EXPECT_EQ (window.getBridge().getNumMeters(), c.meters);
        EXPECT_EQ (window.getMinimumContentSize(), juce::Point<int> (c.width, 400)) << c.meters << " meters";
    }

    // The callback given to the constructor must not run merely because the meters change.
    EXPECT_EQ (closed, 0);
}
