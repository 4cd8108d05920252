/*
 * Checks that a wait reports whether a signal came within its limit, and that a signal from
 * another thread ends it early.
 */
#include "platform/NotificationEvent.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

using tavra::platform::NotificationEvent;

TEST (NotificationEvent, AWaitTimesOutWithoutASignalAndConsumesAllSignalsThatCameBefore)
{
    NotificationEvent event;
    ASSERT_TRUE (event.isValid());

    EXPECT_FALSE (event.wait (10));

    event.signal();
    event.signal();
    // A limit of 0 looks without sleeping. This one wait uses up both signals, so the next runs
    // into its limit.
    EXPECT_TRUE (event.wait (0));
    EXPECT_FALSE (event.wait (10));
}

TEST (NotificationEvent, ASignalFromAnotherThreadEndsAWaitEarly)
{
    NotificationEvent event;
    const auto start = std::chrono::steady_clock::now();
    std::jthread signaller ([&] { std::this_thread::sleep_for (std::chrono::milliseconds (20)); event.signal(); });

    EXPECT_TRUE (event.wait (tavra::test::waitLimitMs));
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5));
}
