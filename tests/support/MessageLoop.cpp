/*
 * Implements the waits on one polling loop that tests a condition, then the clock, then takes a
 * step. The callers differ in that step: one dispatches messages, the other only sleeps.
 */
#include "tests/support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace tavra::test
{
    namespace
    {
        bool repeatUntil (const std::function<bool()>& condition, int timeoutMs, const std::function<void()>& step)
        {
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

            while (! condition())
            {
                // The condition gets a last look after the deadline, so one met during the final
                // step still counts.
                if (juce::Time::getMillisecondCounterHiRes() >= deadline)
                    return condition();

                step();
            }

            return true;
        }
    }

    bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        return repeatUntil (condition, timeoutMs, [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); });
    }

    void pumpMessagesFor (int milliseconds)
    {
        // JUCE takes a negative time as no limit and would run the loop until told to quit.
        if (milliseconds > 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    bool pumpPostedMessages()
    {
        // Shared, so that a marker still queued after a failed wait finds its flag.
        auto reached = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([reached] { *reached = true; });
        return pumpMessagesUntil ([reached] { return reached->load(); });
    }

    bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        return repeatUntil (condition, timeoutMs, [] { juce::Thread::sleep (5); });
    }
}
