#include <gtest/gtest.h>

#include "tests/support/MessageLoop.h"

#include <juce_events/juce_events.h>

TEST (TestHarness, RunsTestsOnTheMessageThreadSoAsyncCallbacksArrive)
{
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    bool called = false;
    juce::MessageManager::callAsync ([&] { called = true; });
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return called; }, 1000));
}
