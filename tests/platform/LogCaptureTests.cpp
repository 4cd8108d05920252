/*
 * Checks that a capture can end while another thread is logging, and that nested captures hand the
 * log back in order.
 */
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using tavra::test::LogCapture;

// A device thread of the program under test logs whenever it likes, also while a test's capture ends.
TEST (LogCapture, ACaptureThatEndsWhileAnotherThreadLogsIsNeverWrittenToAfterwards)
{
    LogCapture quiet; // the lines between the captures below
    std::atomic<bool> stop { false };
    std::atomic<int> written { 0 };
    std::thread logger ([&]
    {
        while (! stop)
        {
            juce::Logger::writeToLog ("a line from another thread that is long enough to need a buffer of its own");
            ++written;
        }
    });

    for (int i = 0; i < 3000; ++i)
    {
        auto capture = std::make_unique<LogCapture>();
        const auto before = written.load();

        // Waits for the count to move on, so that the other thread is known to be logging when
        // this capture is destroyed.
        while (written.load() == before && ! stop)
            std::this_thread::yield();

        capture.reset();
    }

    // The thread uses `stop` and `written` by reference, and destroying a std::thread that was not
    // joined ends the program.
    stop = true;
    logger.join();
    // There is no value to compare: a write into a destroyed capture would show as a crash or in a
    // sanitizer's report.
    SUCCEED();
}

TEST (LogCapture, TheNewestOfTwoCapturesKeepsTheLinesAndThePreviousLoggerComesBack)
{
    auto* before = juce::Logger::getCurrentLogger();

    {
        LogCapture outer;
        juce::Logger::writeToLog ("one");

        {
            LogCapture inner;
            juce::Logger::writeToLog ("two");
            EXPECT_EQ (inner.getLines(), juce::StringArray ("two"));
        }

        juce::Logger::writeToLog ("three");
        EXPECT_EQ (outer.getLines(), juce::StringArray ("one", "three"));
    }

    EXPECT_EQ (juce::Logger::getCurrentLogger(), before);
}
