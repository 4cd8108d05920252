#pragma once

#include <functional>

// Waiting in tests and benchmarks: every wait ends as soon as its condition holds.
namespace tavra::test
{
    /** How long a test waits for something that should happen. Far beyond what anything takes on a
        loaded machine or in the sanitizer build, so that only a fault runs into it; a passing test
        never waits this long.
    */
    inline constexpr int waitLimitMs = 30000;

    /** Runs the message loop in 1 ms slices until the condition holds or the time is up; returns the
        condition. The slices keep a measured latency within a millisecond of the event.
    */
    bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs = waitLimitMs);

    /** Runs the message loop for the whole time in one go: to show that something does not happen
        (then show too that it does once it should), or to let a benchmark's load run.
    */
    void pumpMessagesFor (int milliseconds);

    /** Runs the message loop until every message posted before the call has been handled (the queue
        is first in, first out); false if that takes longer than the wait limit.
    */
    bool pumpPostedMessages();

    /** Checks the condition every few milliseconds until it holds or the time is up, without running
        the message loop: for threads other than the message thread and for code that needs no
        message loop. Returns the condition.
    */
    bool waitUntil (const std::function<bool()>& condition, int timeoutMs = waitLimitMs);
}
