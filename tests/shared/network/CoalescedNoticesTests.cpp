/*
 * Posts notices of numbered kinds from other threads and checks what runs on the message thread:
 * the newest of each kind, in the order of the kinds, spaced by an interval, and nothing after
 * closing. A test decides when delivery can happen by when it pumps the message loop. Threads that
 * post may also wait for delivery, so the message thread has to pump or close before it joins one
 * that waits.
 */
#include "shared/network/dispatch/CoalescedNotices.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using maronel::network::CoalescedNotices;
using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;
using tavra::test::pumpPostedMessages;

namespace
{
    /** What the notices did on the message thread, in order. */
    struct Record
    {
        // The text is kept by value, but the record is referred to and must exist when the notice
        // runs. The list has no lock, which is sound only because it is touched on the message
        // thread, as the check confirms.
        std::function<void()> note (juce::String what)
        {
            return [this, what]
            {
                EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
                lines.add (what);
            };
        }

        juce::StringArray lines;
    };
}

TEST (CoalescedNotices, AFloodFromAnotherThreadLeavesTheNewestOfEachKindDeliveredOnceInTheOrderOfTheKinds)
{
    // Kinds count from 0, so three of them allow 0 to 2; kind 1 stays unused here.
    CoalescedNotices notices (3);
    Record record;

    std::thread peer ([&]
    {
        for (int i = 0; i < 100000; ++i)
            notices.post (2, record.note ("layout " + juce::String (i)));

        notices.post (0, record.note ("target"));
        notices.post (2, record.note ("layout last"));
    });

    // Joining before pumping keeps the message thread busy during the flood, so nothing is
    // delivered midway and all 100002 posts shrink to two notices.
    peer.join();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return record.lines.size() >= 2; }));
    // A further pump gives a surplus notice the chance to show up before the list is compared.
    ASSERT_TRUE (pumpPostedMessages());

    EXPECT_EQ (record.lines, juce::StringArray ({ "target", "layout last" }));
}

TEST (CoalescedNotices, AReaderThatWaitsGoesOnOnlyOnceWhatItPostedHasRun)
{
    CoalescedNotices notices (1);
    std::atomic<bool> readerWentOn { false };
    // Starts as true so that the test fails if the notice never runs.
    bool wentOnBeforeTheNoticeRan = true;

    std::thread reader ([&]
    {
        notices.post (0, [&] { wentOnBeforeTheNoticeRan = readerWentOn; });
        readerWentOn = notices.waitUntilDelivered (tavra::test::waitLimitMs);
    });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return readerWentOn.load(); }));
    reader.join();
    EXPECT_FALSE (wentOnBeforeTheNoticeRan);

    // Nothing waiting: no wait at all.
    std::thread idle ([&] { EXPECT_TRUE (notices.waitUntilDelivered (0)); });
    idle.join();
}

TEST (CoalescedNotices, ANoticeRightAfterADeliveryWaitsOutTheIntervalAndGoesThen)
{
    // The second notice of a burst waits out the interval, whatever the machine's load.
    {
        // With an interval of a minute, even a very slow machine cannot let it run out during the
        // 100 ms of pumping below.
        CoalescedNotices notices (1, 60000);
        Record record;
        notices.post (0, record.note ("first"));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return record.lines.size() == 1; }));

        notices.post (0, record.note ("second"));
        pumpMessagesFor (100);
        EXPECT_EQ (record.lines, juce::StringArray ({ "first" }));
    }

    // And goes once the interval is over, no earlier.
    CoalescedNotices notices (1, 50);
    std::vector<double> times;
    notices.post (0, [&] { times.push_back (juce::Time::getMillisecondCounterHiRes()); });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return times.size() == 1; }));
    notices.post (0, [&] { times.push_back (juce::Time::getMillisecondCounterHiRes()); });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return times.size() == 2; }));
    // The missing millisecond allows for rounding between clocks. There is no upper bound, since a
    // busy machine may deliver later.
    EXPECT_GE (times[1] - times[0], 49.0);
}

TEST (CoalescedNotices, ClosingDropsWhatWaitsAndEndsAWaitThatTheMessageThreadWouldNeverEnd)
{
    CoalescedNotices notices (1);
    Record record;
    std::atomic<bool> posted { false }, waited { false };

    // The message thread does not run the loop here: only closing lets the reader go.
    std::thread reader ([&]
    {
        notices.post (0, record.note ("never"));
        posted = true;
        waited = notices.waitUntilDelivered (tavra::test::waitLimitMs);
    });

    // Closing must come after the post, or the notice would be refused at the door instead of
    // dropped while waiting.
    ASSERT_TRUE (tavra::test::waitUntil ([&] { return posted.load(); }));
    // Joining first would never work: the reader waits for a delivery that only this thread could
    // make.
    notices.close();
    reader.join();
    // A wait ended by closing also returns true, so true alone does not prove that the notice ran.
    EXPECT_TRUE (waited);

    notices.post (0, record.note ("after"));
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_TRUE (record.lines.isEmpty());
}
