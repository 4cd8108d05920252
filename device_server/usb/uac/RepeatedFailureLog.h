#pragma once

#include "shared/logging/RepeatedLineLog.h"

#include <juce_core/juce_core.h>

namespace UacLib
{
    /** The failure lines of one device, kept from filling the log while the device fails without end.

        A line is written the first time (a shared::RepeatedLineLog whose kinds are whole lines). Its repeats are counted, and written as one summary at the
        first repeat a minute or more after the line or its last summary, and when the log goes:

            TeskSystemModel.cpp:170 - USB Error: 2 ... 120 more times in the last minute

        A line that has not come again for a minute is written again when it comes. At most maxLines
        lines are followed; while that many are, the first line of another kind in a minute is written
        and the others of the minute are counted together, as "Failures of other kinds". Any thread.
        The clock gives milliseconds; tests drive it.
    */
    class RepeatedFailureLog
    {
    public:
        using Clock = shared::RepeatedLineLog::Clock;

        static constexpr double summaryIntervalMs = shared::RepeatedLineLog::summaryIntervalMs;
        static constexpr size_t maxLines = 32;

        RepeatedFailureLog();

        RepeatedFailureLog (const RepeatedFailureLog&) = delete;
        RepeatedFailureLog& operator= (const RepeatedFailureLog&) = delete;

        /** Writes the line, or counts it as a repeat. */
        void write (const juce::String& line);

        void setClock (Clock newClock);

        /** "<line> ... <repeats> more times in the last minute" */
        static juce::String summaryOf (const juce::String& line, int repeats);

    private:
        shared::RepeatedLineLog lines;
    };
}
