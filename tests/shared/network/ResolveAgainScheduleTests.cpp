#include "shared/network/discovery/ResolveAgainSchedule.h"

#include <gtest/gtest.h>

using maronel::network::NetworkDiscovery::ResolveAgainSchedule;

namespace
{
    using Ids = std::vector<juce::int64>;

    /** The times, from the start, at which the schedule gives the id, over the first `spanMs`. */
    std::vector<juce::uint32> dueTimes (juce::uint32 startMs, juce::uint32 spanMs)
    {
        ResolveAgainSchedule schedule;
        schedule.start (1, startMs);
        std::vector<juce::uint32> times;

        for (juce::uint32 t = 0; t <= spanMs; t += 50)
            if (! schedule.takeDue (startMs + t).empty())
                times.push_back (t);

        return times;
    }
}

TEST (ResolveAgainSchedule, ResolvesAtOnceThenDoublesTheIntervalUpToTheLongest)
{
    const std::vector<juce::uint32> expected { 0, 250, 750, 1750, 3750, 7750, 15750, 31750, 47750, 63750 };

    EXPECT_EQ (dueTimes (1000, 64000), expected);

    // The same across the millisecond counter's wrap.
    EXPECT_EQ (dueTimes (0xffffffffu - 2000, 64000), expected);
}

TEST (ResolveAgainSchedule, KeepsTheBackOffOfAServerStartedAgainAndDropsAStoppedOne)
{
    ResolveAgainSchedule schedule;
    schedule.start (1, 0);
    schedule.start (2, 0);
    EXPECT_EQ (schedule.takeDue (0), (Ids { 1, 2 }));

    // Failing again does not make it due sooner.
    schedule.start (1, 100);
    EXPECT_TRUE (schedule.takeDue (100).empty());

    schedule.stop (2);
    EXPECT_FALSE (schedule.isScheduled (2));
    EXPECT_EQ (schedule.takeDue (250), (Ids { 1 }));

    // Reached and lost again: back to the start.
    schedule.stop (1);
    schedule.start (1, 300);
    EXPECT_EQ (schedule.takeDue (300), (Ids { 1 }));
    EXPECT_EQ (schedule.takeDue (550), (Ids { 1 }));
}

TEST (ResolveAgainSchedule, TellsHowLongUntilTheNextServerIsDue)
{
    ResolveAgainSchedule schedule;
    EXPECT_EQ (schedule.msUntilNextDue (1000), -1) << "nothing scheduled";

    const auto start = 0xffffffffu - 100; // across the millisecond counter's wrap
    schedule.start (1, start);
    EXPECT_EQ (schedule.msUntilNextDue (start), 0);

    (void) schedule.takeDue (start);
    EXPECT_EQ (schedule.msUntilNextDue (start), 250);
    EXPECT_EQ (schedule.msUntilNextDue (start + 200), 50);
    EXPECT_EQ (schedule.msUntilNextDue (start + 400), 0) << "overdue";

    schedule.start (2, start + 100);
    EXPECT_EQ (schedule.msUntilNextDue (start + 50), 50) << "the sooner of the two";
}
