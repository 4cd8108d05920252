#pragma once

// What every benchmark program needs: a clock, order statistics and processor load. The message pump
// is the tests' (tests/support/MessageLoop.h).

#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <juce_events/juce_events.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace tavra::bench
{
    /** Milliseconds from an arbitrary start, to a fraction of a microsecond. */
    inline double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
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

    /** A configuration folder of the bench's own (XDG_CONFIG_HOME) for as long as it lives: state and
        presets written during a run never touch the user's.
    */
    struct ScopedConfigHome
    {
        ScopedConfigHome()      { setenv ("XDG_CONFIG_HOME", folder.getFolder().getFullPathName().toRawUTF8(), 1); }

        tavra::test::TemporaryFolder folder;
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

    /** The middle and the 99th percentile of a set of samples. */
    struct Spread
    {
        double p50 = 0.0;
        double p99 = 0.0;
    };

    inline Spread spreadOf (const std::vector<double>& values)
    {
        return { percentile (values, 0.5), percentile (values, 0.99) };
    }

    /** Time per call (in the unit of `scale` per millisecond) of `batches` batches of `callsPerBatch`
        calls: one clock read per batch, so the clock costs nothing per call.
    */
    template <typename Function>
    Spread timePerCall (int batches, int callsPerBatch, double scale, Function&& function)
    {
        std::vector<double> perCall;

        for (int b = 0; b < batches; ++b)
        {
            const auto start = nowMs();

            for (int i = 0; i < callsPerBatch; ++i)
                function();

            perCall.push_back ((nowMs() - start) * scale / callsPerBatch);
        }

        return spreadOf (perCall);
    }

    /** One row: our p50 and p99 beside the reference's, and the ratio of the p50s (ours / theirs). */
    inline void printComparison (const char* label, Spread ours, Spread reference, const char* unit)
    {
        std::printf ("  %-34s ours p50 %9.3f p99 %9.3f %s | reference p50 %9.3f p99 %9.3f %s | ours/reference %5.2fx\n",
                     label, ours.p50, ours.p99, unit, reference.p50, reference.p99, unit,
                     reference.p50 > 0.0 ? ours.p50 / reference.p50 : 0.0);
    }

    /** The one place where a benchmark's goals and checks are judged: each goal prints a "goal ... met"
        or "goal ... MISSED" line, and exitCode() is 1 once any goal was missed, any check failed or any
        samples were lost, so that a run that misses its figures fails loudly.
    */
    class Goals
    {
    public:
        /** A figure that must not exceed its limit. */
        bool atMost (const char* what, double value, double limit, const char* unit)
        {
            return judge (value <= limit, "%s: %.3g %s (at most %.3g %s)", what, value, unit, limit, unit);
        }

        /** A figure that must reach its limit. */
        bool atLeast (const char* what, double value, double limit, const char* unit)
        {
            return judge (value >= limit, "%s: %.3g %s (at least %.3g %s)", what, value, unit, limit, unit);
        }

        /** A result that must hold (a mirror equal to its original, a client that connected...). */
        void expect (bool holds, const char* what)
        {
            if (holds)
                return;

            std::fprintf (stderr, "FAILED: %s\n", what);
            ++failures;
        }

        /** Fewer samples than planned: the figures beside them do not stand for what they say. */
        void expectSamples (size_t taken, size_t planned, const char* what)
        {
            if (taken >= planned)
                return;

            std::fprintf (stderr, "SAMPLES LOST: %s: %zu of %zu\n", what, taken, planned);
            ++failures;
        }

        int exitCode() const noexcept   { return failures == 0 ? 0 : 1; }

    private:
        template <typename... Values>
        bool judge (bool met, const char* format, Values... values)
        {
            char text[512];
            std::snprintf (text, sizeof (text), format, values...);
            std::printf ("goal %s %s\n", text, met ? "met" : "MISSED");
            std::fflush (stdout);
            failures += met ? 0 : 1;
            return met;
        }

        int failures = 0;
    };

    /** Processor seconds (user + system) this process has used, all threads together. */
    inline double processCpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec / 1e6
             + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec / 1e6;
    }

    /** Times any thread of this process has gone to sleep and been woken (voluntary context switches). */
    inline long long processWakeups()
    {
        long long total = 0;
        juce::Array<juce::File> tasks;
        juce::File ("/proc/self/task").findChildFiles (tasks, juce::File::findDirectories, false);

        for (const auto& task : tasks)
        {
            juce::StringArray lines;
            lines.addLines (task.getChildFile ("status").loadFileAsString());

            for (const auto& line : lines)
                if (line.startsWith ("voluntary_ctxt_switches:"))
                    total += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        }

        return total;
    }

    /** Processor share (percent of one core) and wake-ups per second of this process over a stretch. */
    class LoadMeter
    {
    public:
        LoadMeter() : cpu (processCpuSeconds()), wakeups (processWakeups()), wall (nowMs()) {}

        struct Load
        {
            double percentOfCore = 0.0;
            double wakeupsPerSecond = 0.0;
        };

        Load read() const
        {
            const auto seconds = (nowMs() - wall) / 1000.0;
            return { 100.0 * (processCpuSeconds() - cpu) / seconds, (double) (processWakeups() - wakeups) / seconds };
        }

    private:
        double cpu;
        long long wakeups;
        double wall;
    };

    /** Runs the message loop undisturbed (woken only by what is posted to it, unlike the 1 ms passes
        of runDispatchLoopUntil) while `measure` runs on another thread. The loop cannot be run again
        afterwards in this process, so this comes last.
    */
    template <typename Function>
    void runMessageLoopWhile (Function&& measure)
    {
        std::thread conductor ([&]
        {
            measure();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });

        juce::MessageManager::getInstance()->runDispatchLoop();
        conductor.join();
    }
}
