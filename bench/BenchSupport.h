#pragma once

// What every benchmark program needs: its command line (with the quick run), a clock, order statistics,
// processor load and the judging of its goals. The message pump is the tests' (tests/support/MessageLoop.h).

#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <juce_events/juce_events.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

// One step of JUCE's message loop (juce_linux_Messaging.cpp): waits for the next message or event and
// handles it. JUCE declares it only where runDispatchLoop uses it, in a namespace of its own from JUCE 8 on.
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
namespace tavra::bench { using juce::detail::dispatchNextMessageOnSystemQueue; }
#else
namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
namespace tavra::bench { using juce::dispatchNextMessageOnSystemQueue; }
#endif

namespace tavra::bench
{
    /** A benchmark's command line: its counts in their places, and "--quick" anywhere. A quick run takes a
        few seconds (small counts, short stretches) and shows only that the program takes every sample it
        plans and prints its goals: it judges no figure (see Goals).
    */
    class Arguments
    {
    public:
        Arguments (int argc, char** argv)
        {
            for (int i = 1; i < argc; ++i)
            {
                if (juce::String (argv[i]) == "--quick")
                    quick = true;
                else
                    words.add (argv[i]);
            }
        }

        bool isQuick() const noexcept   { return quick; }

        /** The count at a place (1: the first word after the program's name, "--quick" not counted), held
            to [least, most]; when it is not given, `full`, or `quickRun` in a quick run.
        */
        int count (int place, int full, int quickRun, int least = 1, int most = 1000000) const
        {
            if (place < 1 || place > words.size())
                return pick (full, quickRun);

            return juce::jlimit (least, most, words[place - 1].getIntValue());
        }

        /** `full`, or `quickRun` in a quick run: for the lengths a program sets itself. */
        template <typename Value>
        Value pick (Value full, Value quickRun) const noexcept   { return quick ? quickRun : full; }

    private:
        bool quick = false;
        juce::StringArray words;
    };

    /** Milliseconds from an arbitrary start, to a fraction of a microsecond. */
    inline double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    /** What a figure of no samples is: not a number, so that it can neither be printed as one nor meet
        a goal.
    */
    inline constexpr double noFigure = std::numeric_limits<double>::quiet_NaN();

    /** The value `fraction` (0..1) of the way through the sorted values, interpolated between
        neighbours; noFigure when there are none.
    */
    inline double percentile (std::vector<double> values, double fraction)
    {
        if (values.empty())
            return noFigure;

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

    /** What each of `runs` calls of the function took, as a clock of milliseconds counts it. */
    template <typename Clock, typename Function>
    std::vector<double> measureEachRun (int runs, Clock&& clockMs, Function&& function)
    {
        std::vector<double> times;

        for (int i = 0; i < runs; ++i)
        {
            const auto start = clockMs();
            function();
            times.push_back (clockMs() - start);
        }

        return times;
    }

    /** Milliseconds each of `runs` calls of the function took. */
    template <typename Function>
    std::vector<double> timeEachRun (int runs, Function&& function)
    {
        return measureEachRun (runs, [] { return nowMs(); }, function);
    }

    /** Milliseconds of processor time the calling thread has used: what its work cost, without the time it
        waited for a processor while other programs ran.
    */
    inline double threadCpuMs()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1e6;
    }

    /** Milliseconds of the calling thread's processor time each of `runs` calls of the function took. */
    template <typename Function>
    std::vector<double> processorTimeOfEachRun (int runs, Function&& function)
    {
        return measureEachRun (runs, [] { return threadCpuMs(); }, function);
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

    /** A figure made from samples, with how many were taken of those planned. */
    struct SampleFigure
    {
        double value = noFigure;
        size_t taken = 0, planned = 0;
    };

    /** The percentile `fraction` (0..1) of the samples taken, of `planned` samples. */
    inline SampleFigure percentileOf (const std::vector<double>& samples, double fraction, size_t planned)
    {
        return { percentile (samples, fraction), samples.size(), planned };
    }

    /** One line of a sample set in milliseconds: p50, p99 and max with how many samples of those planned;
        no figure when there are none.
    */
    inline void printSpread (const char* what, const std::vector<double>& samples, size_t planned)
    {
        if (samples.empty())
            std::printf ("%-60s no samples (0 of %zu)\n", what, planned);
        else
            std::printf ("%-60s p50 %8.3f ms, p99 %8.3f ms, max %8.3f ms (%zu of %zu samples)\n", what, percentile (samples, 0.5),
                         percentile (samples, 0.99), percentile (samples, 1.0), samples.size(), planned);

        std::fflush (stdout);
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

    /** The one place where a benchmark's goals and checks are judged: each goal prints a "goal ..." line,
        and exitCode() is 1 once any goal was missed, any check failed or any samples were lost, so that a
        run that misses its figures fails loudly. A goal of a figure made from fewer samples than planned,
        or from none, prints no figure: it is not judged, and fails. A quick run prints every goal too, but
        a figure beyond its limit does not fail it; lost samples, failed checks and goals not judged do.
    */
    class Goals
    {
    public:
        explicit Goals (const Arguments& arguments) : quick (arguments.isQuick())
        {
            if (quick)
                std::printf ("quick run: every goal is printed, none judged; lost samples and failed checks fail\n");
        }

        /** A figure that must not exceed its limit. */
        bool atMost (const char* what, double value, double limit, const char* unit)
        {
            return atMost (what, SampleFigure { value, 1, 1 }, limit, unit);
        }

        /** A figure that must reach its limit. */
        bool atLeast (const char* what, double value, double limit, const char* unit)
        {
            return atLeast (what, SampleFigure { value, 1, 1 }, limit, unit);
        }

        /** A figure of samples that must not exceed its limit: judged only on every sample planned. */
        bool atMost (const char* what, const SampleFigure& figure, double limit, const char* unit)
        {
            return judge (what, figure, figure.value <= limit, "at most", limit, unit);
        }

        /** A figure of samples that must reach its limit: judged only on every sample planned. */
        bool atLeast (const char* what, const SampleFigure& figure, double limit, const char* unit)
        {
            return judge (what, figure, figure.value >= limit, "at least", limit, unit);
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

            reportLost (what, taken, planned);
            ++failures;
        }

        bool isQuick() const noexcept   { return quick; }
        int exitCode() const noexcept   { return failures == 0 ? 0 : 1; }

    private:
        bool judge (const char* what, const SampleFigure& figure, bool withinLimit, const char* bound, double limit, const char* unit)
        {
            const auto lost = figure.taken < figure.planned;

            if (lost || std::isnan (figure.value))
            {
                if (lost)
                    reportLost (what, figure.taken, figure.planned);

                const auto samples = ", " + juce::String (figure.taken) + " of " + juce::String (figure.planned) + " samples";
                std::printf ("goal %s: no figure%s (%s %.3g %s) NOT JUDGED\n", what, lost ? samples.toRawUTF8() : "", bound, limit, unit);
                std::fflush (stdout);
                ++failures;
                return false;
            }

            std::printf ("goal %s: %.3g %s (%s %.3g %s) %s\n", what, figure.value, unit, bound, limit, unit,
                         withinLimit ? "met" : quick ? "not met (a quick run judges no figure)" : "MISSED");
            std::fflush (stdout);
            failures += withinLimit || quick ? 0 : 1;
            return withinLimit;
        }

        static void reportLost (const char* what, size_t taken, size_t planned)
        {
            std::fprintf (stderr, "SAMPLES LOST: %s: %zu of %zu\n", what, taken, planned);
        }

        const bool quick;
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
        of runDispatchLoopUntil) while `measure` runs on another thread. The loop runs as runDispatchLoop
        runs it, but ends without stopDispatchLoop, after which the loop could never run again: what
        comes after (a teardown that waits for a device list) still has its messages handled.
    */
    template <typename Function>
    void runMessageLoopWhile (Function&& measure)
    {
        std::atomic<bool> measured { false };
        std::thread conductor ([&]
        {
            measure();
            juce::MessageManager::callAsync ([&measured] { measured = true; });
        });

        while (! measured)
            dispatchNextMessageOnSystemQueue (false);

        conductor.join();
    }
}
