/*
 * Checks timers that call back on the message thread and share one source of wake-ups, whose next
 * deadline is visible through a static query. Each test starts timers, pumps the message loop so
 * that posted calls can run, and then looks at the call count or at that deadline. Since the query
 * covers every timer in the process, a timer left running by one test would disturb the next.
 */
#include "shared/network/dispatch/MessageThreadTimer.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using maronel::network::MessageThreadTimer;
using tavra::test::pumpMessagesUntil;
using tavra::test::pumpPostedMessages;

namespace
{
    struct CallbackTimer : MessageThreadTimer
    {
        void timerCallback() override
        {
            ++calls;
            // Once false it stays false, so a single call on a wrong thread is not hidden by later
            // ones.
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();

            // Runs last, so that the function already sees this call counted.
            if (then)
                then();
        }

        int calls = 0;
        bool onMessageThread = true;
        std::function<void()> then;
    };
}

TEST (MessageThreadTimer, CallsBackOnTheMessageThreadAgainAndAgainUntilStopped)
{
    CallbackTimer timer;
    timer.then = [&] { if (timer.calls == 3) timer.stopTimer(); };
    timer.startTimer (2);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return timer.calls == 3; }));
    EXPECT_TRUE (timer.onMessageThread);
    EXPECT_FALSE (timer.isTimerRunning());
}

TEST (MessageThreadTimer, ItsThreadHasNoDeadlineWhileNoTimerRuns)
{
    // JUCE's own timer thread wakes every 100 ms for good once any timer has run.
    auto timer = std::make_unique<CallbackTimer>();
    timer->startTimer (60000);
    ASSERT_TRUE (MessageThreadTimer::getTimeUntilNextWake().has_value());
    // The true value is near 60000; the low bound leaves room for a slow machine yet rules out a
    // periodic short wake.
    EXPECT_GT (*MessageThreadTimer::getTimeUntilNextWake(), 1000.0);

    timer->stopTimer();
    EXPECT_FALSE (MessageThreadTimer::getTimeUntilNextWake().has_value());

    timer->startTimer (1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return timer->calls > 0; }));
    // The timer is still running here: destroying it must withdraw its deadline too.
    timer.reset();
    EXPECT_FALSE (MessageThreadTimer::getTimeUntilNextWake().has_value());
}

TEST (MessageThreadTimer, ATimerDestroyedByAnotherTimersCallbackIsNotCalled)
{
    // Both fall due in the same message; whichever runs first destroys the other.
    auto first = std::make_unique<CallbackTimer>();
    auto second = std::make_unique<CallbackTimer>();
    // The survivor also stops itself, so its count stays at exactly 1.
    first->then = [&] { second.reset(); first->stopTimer(); };
    second->then = [&] { first.reset(); second->stopTimer(); };
    first->startTimer (5);
    second->startTimer (5);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return first == nullptr || second == nullptr; }));
    const auto& survivor = first != nullptr ? first : second;
    ASSERT_NE (survivor, nullptr);
    EXPECT_EQ (survivor->calls, 1);
}

TEST (MessageThreadTimer, ARestartPutsTheNextCallOneIntervalFromTheRestart)
{
    // A busy machine may let the first deadline pass before the restart: the call already posted for it
    // then finds nothing due.
    for (const auto pauseMs : { 0, 5 })
    {
        SCOPED_TRACE (pauseMs);
        CallbackTimer timer;
        timer.startTimer (1);
        // With 0 ms the restart usually beats the first deadline; with 5 ms the 1 ms deadline has
        // passed already.
        juce::Thread::sleep (pauseMs);
        timer.startTimer (60000);
        ASSERT_TRUE (pumpPostedMessages());

        EXPECT_EQ (timer.calls, 0);
        ASSERT_TRUE (MessageThreadTimer::getTimeUntilNextWake().has_value());
        EXPECT_GT (*MessageThreadTimer::getTimeUntilNextWake(), 1000.0);
        EXPECT_EQ (timer.getTimerInterval(), 60000);
    }
}
