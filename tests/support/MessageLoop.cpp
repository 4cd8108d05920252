#include "tests/support/MessageLoop.h"

#include <juce_events/juce_events.h>

namespace tavra::test
{
    bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
                return condition();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }

        return true;
    }

    void pumpMessagesFor (int milliseconds)
    {
        pumpMessagesUntil ([] { return false; }, milliseconds);
    }
}
