/*
 * Drives RepeatedFailureLog with a hand-moved clock and compares the lines that reach the log.
 * Each test writes failures, advances the clock in milliseconds and checks which lines appear in
 * full, which are only counted and when a count comes out. Counts appear when a later write finds
 * the minute over, or when the log object is destroyed, so the tests need no real waiting.
 */
#include "device_server/usb/uac/RepeatedFailureLog.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

using UacLib::RepeatedFailureLog;
using tavra::test::LogCapture;

namespace
{
    constexpr double minute = RepeatedFailureLog::summaryIntervalMs;

    struct FailureLogTest : public ::testing::Test
    {
        FailureLogTest() { failures->setClock ([this] { return now; }); }

        /** The line `times` times, one a second from now on. */
        void fail (const juce::String& line, int times)
        {
            for (int i = 0; i < times; ++i)
            {
                failures->write (line);
                now += 1000.0;
            }
        }

        juce::String written() const { return log.getLines().joinIntoString ("\n"); }

        double now = 5000.0;
        // Declared before the failure log, so it is destroyed after it and still captures the
        // counts written at destruction.
        LogCapture log;
        std::unique_ptr<RepeatedFailureLog> failures = std::make_unique<RepeatedFailureLog>();
    };

    const juce::String stall = "TeskSystemModel.cpp:170 - USB Error: 2";
}

TEST_F (FailureLogTest, AFailureIsWrittenOnceAndItsRepeatsAsOneSummaryAMinute)
{
    fail (stall, 60);     // seconds 0-59
    EXPECT_EQ (written(), stall);

    // The first write came at 5000 and this one at 65000, exactly 60000 ms later. The summary
    // counts the 59 held repeats and this one.
    fail (stall, 1);      // second 60: the minute is over
    fail (stall, 59);
    EXPECT_EQ (written(), stall + "\n" + stall + " ... 60 more times in the last minute");

    fail (stall, 1);
    EXPECT_EQ (log.getLines().size(), 3);
    EXPECT_EQ (log.getLines()[2], stall + " ... 60 more times in the last minute");
}

TEST_F (FailureLogTest, ADeviceFailingWithoutEndWritesABoundedNumberOfLines)
{
    // Two hours of a change-queue read failing 200 times a second, with the request layer's line too.
    for (int second = 0; second < 7200; ++second)
    {
        for (int i = 0; i < 200; ++i)
        {
            failures->write ("Failed to send bmRequest: 161 bRequest: 1 wIndex: 15360 ret: -301989881");
            failures->write ("sendRequest Failed, error code: 2");
        }

        now += 1000.0;
    }

    // One full line and then at most one summary a minute over 120 minutes gives no more than 121
    // for each of the two texts.
    EXPECT_LE (log.getLines().size(), 2 * 121);
    EXPECT_EQ (log.countStartingWith ("sendRequest Failed, error code: 2 ... "), log.countStartingWith ("Failed to send bmRequest: 161 bRequest: 1 wIndex: 15360 ret: -301989881 ... "));
}

TEST_F (FailureLogTest, ALineThatStayedAwayAMinuteIsWrittenAgainAndCountsLeftAreWrittenWhenTheLogGoes)
{
    fail (stall, 1);
    now += 2 * minute;
    fail (stall, 3);
    EXPECT_EQ (written(), stall + "\n" + stall);

    // Of the three late writes the first came out in full, so two are left to count.
    failures.reset();
    EXPECT_EQ (written(), stall + "\n" + stall + "\n" + stall + " ... 2 more times in the last minute");
}

TEST_F (FailureLogTest, BeyondTheLinesItFollowsOtherKindsAreCountedTogether)
{
    for (size_t i = 0; i < RepeatedFailureLog::maxLines + 40; ++i)
        failures->write ("Failed to send bmRequest: 161 bRequest: 1 wIndex: " + juce::String ((int) i) + " ret: -1");

    // The followed lines, and the first of the others; the rest of them counted.
    EXPECT_EQ (log.getLines().size(), (int) RepeatedFailureLog::maxLines + 1);

    // A minute on, their count is written before whatever comes next.
    now += minute;
    failures->write ("Failed to send bmRequest: 161 bRequest: 1 wIndex: 9999 ret: -1");
    // The followed lines, the first other kind, the summary of the remaining 39, and the new line.
    ASSERT_EQ (log.getLines().size(), (int) RepeatedFailureLog::maxLines + 3);
    EXPECT_EQ (log.getLines()[(int) RepeatedFailureLog::maxLines + 1], "Failures of other kinds ... 39 more times in the last minute");
}
