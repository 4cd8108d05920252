#pragma once

// What every benchmark program needs: a clock, a message pump and order statistics.

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace tavra::bench
{
    /** Milliseconds from an arbitrary start, to a fraction of a microsecond. */
    inline double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    /** Runs the message loop in 1 ms slices until the condition holds or the time is up; returns the
        condition. The slices keep a measured latency within a millisecond of the event.
    */
    inline bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto deadline = nowMs() + timeoutMs;

        while (! condition())
        {
            if (nowMs() >= deadline)
                return condition();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        return true;
    }

    /** Runs the message loop for the whole time in one go, so the pump itself adds no wake-ups to a
        measured processor load.
    */
    inline void pumpMessagesFor (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** The value `fraction` (0..1) of the way through the sorted values, interpolated between
        neighbours; 0 when there are none.
    */
    inline double percentile (std::vector<double> values, double fraction)
    {
        if (values.empty())
            return 0.0;

        std::sort (values.begin(), values.end());
        const auto position = std::clamp (fraction, 0.0, 1.0) * (double) (values.size() - 1);
        const auto below = (size_t) std::floor (position);
        const auto above = std::min (below + 1, values.size() - 1);
        return values[below] + (values[above] - values[below]) * (position - (double) below);
    }

    /** The middle value; the mean of the two middle ones for an even count. */
    inline double median (std::vector<double> values)
    {
        return percentile (std::move (values), 0.5);
    }

    /** Silences the log for as long as it lives: log lines would interleave with the figures. */
    struct ScopedQuietLog : private juce::Logger
    {
        ScopedQuietLog()            { juce::Logger::setCurrentLogger (this); }
        ~ScopedQuietLog() override  { juce::Logger::setCurrentLogger (nullptr); }

    private:
        void logMessage (const juce::String&) override {}
    };

    /** Milliseconds each of `runs` calls of the function took. */
    template <typename Function>
    std::vector<double> timeEachRun (int runs, Function&& function)
    {
        std::vector<double> times;

        for (int i = 0; i < runs; ++i)
        {
            const auto start = nowMs();
            function();
            times.push_back (nowMs() - start);
        }

        return times;
    }
}
