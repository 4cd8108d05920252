#pragma once

#include <functional>

namespace tavra::test
{
    /** Runs the message loop until the condition holds or the time is up; returns the condition. */
    bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

    /** Runs the message loop for a while, e.g. to show that something does not happen. */
    void pumpMessagesFor (int milliseconds);
}
