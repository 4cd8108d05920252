#pragma once

// What every benchmark program needs: its command line (with the quick run), a clock, order statistics,
// processor load and the judging of its goals. The message pump is the tests' (tests/support/MessageLoop.h).

#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <juce_events/juce_events.h>

#include <sys/resource.h>
#include <sys/types.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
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
    /** The processors this machine runs threads on (at least 1). */
    inline int processorCount()     { return (int) std::max (1u, std::thread::hardware_concurrency()); }

    /** A benchmark's command line: its counts in their places, and "--quick" anywhere. A quick run takes a
        few seconds (small counts, short stretches) and shows only that the program takes every sample it
        plans and prints its goals: it judges no figure (see Goals). A program that judges latencies by
        the load beside them also takes "--burners n": n processes that keep a processor busy each
        (CpuBurners), at most twice the processors.

        Anything else is refused, so that a mistyped option never runs a whole bench with its defaults:
        an option it does not know, a word that is no count, a count beyond those it names. Options a
        program takes for a process of its own (EmptyWindow, "--clients") are handled before it.
    */
    class Arguments
    {
    public:
        /** The command line of a program that names its counts in their places (for its usage line). A
            refused one prints why and the usage to stderr and ends the program with 2, and "--help" prints
            the usage and ends it with 0: the program reads it first, before it has started anything.
        */
        Arguments (int argc, char** argv, juce::StringArray countNames, bool takesBurners = false)
            : Arguments (juce::StringArray (argv + 1, argc - 1), std::move (countNames),
                         juce::File (juce::CharPointer_UTF8 (argv[0])).getFileName(), takesBurners)
        {
            if (refusal.isNotEmpty())
            {
                std::fprintf (stderr, "%s\n%s\n", refusal.toRawUTF8(), getUsage().toRawUTF8());
                std::exit (2);
            }

            if (helpWanted)
            {
                std::printf ("%s\n", getUsage().toRawUTF8());
                std::exit (0);
            }
        }

        /** The arguments after the program's name, read without ending anything: see getRefusal(). */
        Arguments (const juce::StringArray& arguments, juce::StringArray countNames, juce::String programName, bool takesBurners = false)
            : names (std::move (countNames)), program (std::move (programName)), burnersTaken (takesBurners)
        {
            for (int i = 0; i < arguments.size(); ++i)
            {
                const auto& argument = arguments[i];

                if (argument == "--quick")
                    quick = true;
                else if (argument == "--help" || argument == "-h")
                    helpWanted = true;
                else if (refusal.isNotEmpty())
                    continue;
                else if (argument == "--burners" && burnersTaken)
                {
                    if (i + 1 < arguments.size() && isCount (arguments[i + 1]))
                        burnerCount = (int) juce::jlimit ((juce::int64) 0, (juce::int64) mostBurners(),
                                                          arguments[++i].length() > 18 ? std::numeric_limits<juce::int64>::max()
                                                                                       : arguments[i].getLargeIntValue());
                    else
                        refuse (argument, "it takes a count of burners after it");
                }
                else if (! isCount (argument))
                    refuse (argument, looksLikeAnOption (argument) ? "not an option it knows" : "not a count (a whole number)");
                else if (counts.size() >= names.size())
                    refuse (argument, names.isEmpty() ? juce::String ("it takes no count")
                                                      : "it takes at most " + juce::String (names.size()) + (names.size() == 1 ? " count" : " counts"));
                else
                    counts.add (argument);
            }
        }

        /** Why the command line is refused, naming the argument; empty when it is taken. */
        const juce::String& getRefusal() const noexcept   { return refusal; }

        bool isHelpWanted() const noexcept  { return helpWanted; }

        /** What the program takes: "usage: name [--quick] [--help] [starts] [samples]". */
        juce::String getUsage() const
        {
            auto usage = "usage: " + program + " [--quick] [--help]" + (burnersTaken ? " [--burners n]" : "");

            for (const auto& name : names)
                usage << " [" << name << "]";

            return usage;
        }

        bool isQuick() const noexcept   { return quick; }

        /** How many processor burners to run beside the measurement ("--burners n"): 0 unless given. */
        int burners() const noexcept    { return burnerCount; }

        /** The most burners a run takes: twice the processors, where every thread waits its turn. */
        static int mostBurners()        { return 2 * processorCount(); }

        /** The count at a place (1: the first count named), held to [least, most]; when it is not given,
            `full`, or `quickRun` in a quick run.
        */
        int count (int place, int full, int quickRun, int least = 1, int most = 1000000) const
        {
            // A place the program does not name could never be given: its usage line would be wrong.
            if (place < 1 || place > names.size())
            {
                std::fprintf (stderr, "%s reads count %d but names %d\n", program.toRawUTF8(), place, names.size());
                std::abort();
            }

            if (place > counts.size())
                return pick (full, quickRun);

            // More digits than an int holds is beyond any limit, not a number that wraps.
            const auto& digits = counts[place - 1];
            const auto value = digits.length() > 18 ? std::numeric_limits<juce::int64>::max() : digits.getLargeIntValue();
            return (int) juce::jlimit ((juce::int64) least, (juce::int64) most, value);
        }

        /** `full`, or `quickRun` in a quick run: for the lengths a program sets itself. */
        template <typename Value>
        Value pick (Value full, Value quickRun) const noexcept   { return quick ? quickRun : full; }

    private:
        void refuse (const juce::String& argument, const juce::String& why)
        {
            refusal = program + ": refused \"" + argument + "\": " + why;
        }

        static bool isCount (const juce::String& word)
        {
            return word.isNotEmpty() && word.containsOnly ("0123456789");
        }

        static bool looksLikeAnOption (const juce::String& word)
        {
            return word.startsWith ("-") && ! juce::CharacterFunctions::isDigit (word[1]);
        }

        bool quick = false, helpWanted = false;
        juce::StringArray names, counts;
        juce::String program, refusal;
        bool burnersTaken = false;
        int burnerCount = 0;
    };

    /** A figure as a person reads it: three significant digits, but every digit of its whole part, in
        groups of three parted by a space ("1 020", "12 345", "3.4", "0.25", "0.00123"); never an exponent,
        no zeros trailing after the point, "0" below half a millionth, and "no figure" for noFigure. A
        plain space rather than a thin one: printf's field widths count bytes, and columns stay aligned.
    */
    inline std::string formatFigure (double value)
    {
        if (std::isnan (value))
            return "no figure";

        if (std::isinf (value))
            return value > 0.0 ? "infinite" : "-infinite";

        const auto decimalsFor = [] (double v)
        {
            if (v == 0.0)
                return 0;

            const auto magnitude = (int) std::floor (std::log10 (std::abs (v)));
            return juce::jlimit (0, 6, 2 - magnitude); // three significant digits, at most six decimals
        };

        // Rounding may carry into a new digit (99.96 to 100.0): the rounded value sets the decimals.
        const auto scale = std::pow (10.0, decimalsFor (value));
        const auto rounded = std::round (value * scale) / scale;
        const auto decimals = decimalsFor (rounded);

        char text[512];
        std::snprintf (text, sizeof (text), "%.*f", decimals, rounded);
        std::string plain (text);

        if (plain.find ('.') != std::string::npos)
        {
            plain.erase (plain.find_last_not_of ('0') + 1);

            if (plain.back() == '.')
                plain.pop_back();
        }

        const auto negative = plain[0] == '-';
        const auto wholeBegin = negative ? (size_t) 1 : (size_t) 0;
        const auto wholeEnd = std::min (plain.find ('.'), plain.size());
        std::string grouped;

        for (auto i = wholeBegin; i < wholeEnd; ++i)
        {
            if (i > wholeBegin && (wholeEnd - i) % 3 == 0)
                grouped += ' ';

            grouped += plain[i];
        }

        // "-0" is what a negative value too small to show rounds to.
        const auto shown = grouped + plain.substr (wholeEnd);
        return negative && shown != "0" ? "-" + shown : shown;
    }

    /** A figure and its unit: "1 020 ms", "12 %", "1.05x", "11.1/s". */
    inline std::string formatFigure (double value, const char* unit)
    {
        const std::string text = formatFigure (value);

        if (unit == nullptr || *unit == 0 || std::isnan (value))
            return text;

        // A ratio and a rate run on: "1.05x", "11.1/s".
        const std::string after (unit);
        return text + (after == "x" || after[0] == '/' ? "" : " ") + after;
    }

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
            std::printf ("%-60s no samples (0 of %s)\n", what, formatFigure ((double) planned).c_str());
        else
            std::printf ("%-60s p50 %8s ms, p99 %8s ms, max %8s ms (%s of %s samples)\n", what, formatFigure (percentile (samples, 0.5)).c_str(),
                         formatFigure (percentile (samples, 0.99)).c_str(), formatFigure (percentile (samples, 1.0)).c_str(),
                         formatFigure ((double) samples.size()).c_str(), formatFigure ((double) planned).c_str());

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
        std::printf ("  %-34s ours p50 %9s p99 %9s %s | reference p50 %9s p99 %9s %s | ours/reference %5sx\n",
                     label, formatFigure (ours.p50).c_str(), formatFigure (ours.p99).c_str(), unit, formatFigure (reference.p50).c_str(),
                     formatFigure (reference.p99).c_str(), unit, formatFigure (reference.p50 > 0.0 ? ours.p50 / reference.p50 : 0.0).c_str());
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

        /** A figure printed beside its limit but not judged, for the reason given ("a load of 20 is beyond
            the 16 processors the goal holds for"): it fails the run only when samples were lost.
        */
        void printUnjudged (const char* what, const SampleFigure& figure, double limit, const char* unit, const char* why)
        {
            if (figure.taken < figure.planned)
            {
                judge (what, figure, false, "at most", limit, unit);
                return;
            }

            std::printf ("goal %s: %s (at most %s) printed, not judged: %s\n", what, formatFigure (figure.value, unit).c_str(),
                         formatFigure (limit, unit).c_str(), why);
            std::fflush (stdout);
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

                const auto samples = ", " + formatFigure ((double) figure.taken) + " of " + formatFigure ((double) figure.planned) + " samples";
                std::printf ("goal %s: no figure%s (%s %s) NOT JUDGED\n", what, lost ? samples.c_str() : "", bound, formatFigure (limit, unit).c_str());
                std::fflush (stdout);
                ++failures;
                return false;
            }

            std::printf ("goal %s: %s (%s %s) %s\n", what, formatFigure (figure.value, unit).c_str(), bound, formatFigure (limit, unit).c_str(),
                         withinLimit ? "met" : quick ? "not met (a quick run judges no figure)" : "MISSED");
            std::fflush (stdout);
            failures += withinLimit || quick ? 0 : 1;
            return withinLimit;
        }

        static void reportLost (const char* what, size_t taken, size_t planned)
        {
            std::fprintf (stderr, "SAMPLES LOST: %s: %s of %s\n", what, formatFigure ((double) taken).c_str(), formatFigure ((double) planned).c_str());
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

    /** Processor seconds (user + system) a process has used, all its threads together, those that have
        ended included, to the nanosecond (its processor clock, which the kernel keeps for the process as
        a whole: the sum of its threads in /proc would drop a thread that ended, and /proc/<pid>/stat
        counts in ticks of 10 ms); noFigure once it cannot be read (it has gone).
    */
    inline double processCpuSecondsOf (int pid)
    {
        clockid_t clock {};
        timespec used {};

        if (clock_getcpuclockid ((pid_t) pid, &clock) != 0 || clock_gettime (clock, &used) != 0)
            return noFigure;

        return (double) used.tv_sec + (double) used.tv_nsec / 1e9;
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
