#include "control_app/widgets/meters/MeterTimeLineComponent.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "tests/support/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    struct HistoryMeterAtRest : ::testing::Test
    {
        shared::ui::TeskDarkLookAndFeel lookAndFeel;
        ScopedDefaultLookAndFeel scoped { lookAndFeel };
        MeterTimeLineComponent history;

        HistoryMeterAtRest()    { history.setBounds (0, 0, 100, 50); }

        // Ticks until the history stops itself; how many it took, or -1 when it never stops.
        int ticksUntilStill (int most = 200)
        {
            for (int tick = 1; tick <= most; ++tick)
            {
                history.timerCallback();

                if (! history.isTicking())
                    return tick;
            }

            return -1;
        }
    };
}

TEST_F (HistoryMeterAtRest, StopsTickingOnceEveryBarShowsTheLastLevelAndAStoppingTickChangesNoBar)
{
    ASSERT_TRUE (history.isTicking());

    // 26 bars to fill with silence, then one tick that finds nothing to add.
    EXPECT_EQ (ticksUntilStill(), history.getMaxEntries() + 1);
    EXPECT_EQ ((int) history.getEntries().size(), history.getMaxEntries());

    // A steady level heard once fills the history with it, and the ticks stop again.
    const auto before = history.getEntries();
    history.addValue (20000.0f);
    EXPECT_TRUE (history.isTicking()) << "a level scrolls the history again";
    EXPECT_EQ (ticksUntilStill(), history.getMaxEntries() + 1);
    EXPECT_NE (history.getEntries(), before);
    EXPECT_EQ (history.getEntries().front(), history.getEntries().back());
}

TEST_F (HistoryMeterAtRest, KeepsTickingWhileTheBarsDifferAndScrollsAgainWhenMadeWider)
{
    // A peak heard once has to scroll out before the ticks stop.
    EXPECT_GT (ticksUntilStill(), 0);
    history.addValue (65535.0f);
    history.timerCallback();
    history.addValue (0.0f);
    EXPECT_EQ (ticksUntilStill(), history.getMaxEntries() + 1) << "the peak's bar scrolls out; then a tick finds nothing to add";

    history.setBounds (0, 0, 200, 50);
    EXPECT_TRUE (history.isTicking()) << "a wider history has empty places to fill";
    EXPECT_EQ (ticksUntilStill(), history.getMaxEntries() - 26 + 1);
    EXPECT_EQ ((int) history.getEntries().size(), history.getMaxEntries());

    history.setBounds (0, 0, 100, 50);
    EXPECT_FALSE (history.isTicking()) << "a narrower one shows bars it already has";
}
