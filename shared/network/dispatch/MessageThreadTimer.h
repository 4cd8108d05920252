#pragma once

#include <juce_events/juce_events.h>

#include <optional>

namespace maronel::network
{
/** A repeating timer whose callbacks run on the message thread, as juce::Timer's do, in its place.

    JUCE 7's timer thread, once any juce::Timer has started, wakes every 100 ms for the rest of the
    process, timers running or not. The thread behind these timers sleeps until the next callback is due
    and, while none runs, until one is started. Start, stop and destroy on the message thread.
*/
class MessageThreadTimer
{
public:
    MessageThreadTimer() = default;
    virtual ~MessageThreadTimer();

    virtual void timerCallback() = 0;

    /** (Re)starts: the first callback comes intervalMs (at least 1) from now. */
    void startTimer (int intervalMs);
    void stopTimer();

    bool isTimerRunning() const noexcept        { return intervalMs > 0; }
    int getTimerInterval() const noexcept       { return intervalMs; }

    /** Milliseconds until the thread behind every timer wakes next; none while it has no deadline (no
        timer runs, or the calls that were due are on their way to the message thread).
    */
    static std::optional<double> getTimeUntilNextWake();

private:
    class Scheduler;
    int intervalMs = 0;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadTimer)
};
}
