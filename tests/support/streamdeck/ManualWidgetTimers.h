#pragma once

#include "streamdeck_plugin/widgets/WidgetTimer.h"

#include <functional>
#include <vector>

namespace tavra::test
{
    /** Widget timers on a clock that only the test moves: advanceBy(ms) runs, millisecond by
        millisecond, every tick that falls due, then the given step (to run pending asynchronous updates).
    */
    class ManualWidgetTimers
    {
    public:
        ManualWidgetTimers() = default;
        ~ManualWidgetTimers();

        WidgetTimerFactory factory();

        void advanceBy (int milliseconds, const std::function<void()>& afterEachMillisecond = {});

        int now() const noexcept  { return nowMs; }

        /** Ticks come this many milliseconds before they are due, as JUCE's timers sometimes do. */
        void setEarliness (int milliseconds)  { earlinessMs = milliseconds; }

    private:
        class Timer;
        friend class Timer;

        std::vector<Timer*> timers;
        int nowMs = 0;
        int earlinessMs = 0;
    };
}
