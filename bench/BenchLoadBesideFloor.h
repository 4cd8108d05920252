#pragma once

// What whole processes use at rest, thread by thread from /proc, beside the floor thread over the same
// stretch: the machine's other work weighs on both alike, so the ratio says what the processes add.

#include "bench/BenchFloorThread.h"
#include "bench/BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace tavra::bench
{
    /** The machine's one-minute load average (/proc/loadavg); noFigure when it cannot be read. */
    inline double machineLoadAverage()
    {
        std::ifstream in ("/proc/loadavg");
        double load = noFigure;
        in >> load;
        return in ? load : noFigure;
    }

    /** A latency's limits by the load the bench itself puts beside it (`CpuBurners`, "--burners n"):
        `quiet` with none, `busy` with up to as many burners as processors (every processor taken, a woken
        thread shares one), `overloaded` up to twice as many (each thread waits its turn behind a burner).
        The load average is printed beside it, for what else ran: it lags a minute behind, so it judges
        nothing (beside 16 burners it read 11.8 as the run ended).
    */
    struct LoadBands
    {
        double quiet, busy, overloaded;

        static double processors()              { return (double) processorCount(); }
        double limitBeside (int burners) const  { return burners <= 0 ? quiet : burners <= processors() ? busy : overloaded; }

        /** Judges the figure by the burners beside it, naming them and the load average. */
        void judge (Goals& goals, const std::string& what, const SampleFigure& figure, int burners, const char* unit) const
        {
            const auto band = burners <= 0 ? std::string ("no burners") : burners <= processors() ? std::string ("burners up to the processors")
                                                                                                  : std::string ("burners up to twice the processors");
            const auto line = what + ", " + band + " (" + formatFigure ((double) std::max (0, burners)) + " beside it on "
                            + formatFigure (processors()) + " processors, load average " + formatFigure (machineLoadAverage()) + ")";
            goals.atMost (line.c_str(), figure, limitBeside (burners), unit);
        }

    };

    /** Processes' threads and the floor thread sampled over one stretch. */
    class LoadBesideFloor
    {
    public:
        /** One thread's counters as /proc shows them, or what it used over a stretch. */
        struct Counters
        {
            std::string name;
            double cpuNs = 0.0;         // time on a processor (schedstat), to the nanosecond
            long long ticks = 0;        // utime + stime (stat), in clock ticks
            long long wakeups = 0;      // voluntary context switches (status): each a sleep the thread woke from
            long long preemptions = 0;  // nonvoluntary context switches: the machine's other work, not the thread's
            bool main = false;          // the process's first thread (a JUCE program's message thread)
        };

        /** What one process used over the stretch, its busiest thread first. */
        struct ProcessUse
        {
            std::vector<Counters> threads;

            double cpuNs() const        { double n = 0.0; for (const auto& t : threads) n += t.cpuNs; return n; }
            long long ticks() const     { long long n = 0; for (const auto& t : threads) n += t.ticks; return n; }
            long long wakeups() const   { long long n = 0; for (const auto& t : threads) n += t.wakeups; return n; }

            /** The wake-ups of its threads of a name, those that came and went included. */
            long long wakeupsOf (const std::string& threadName) const
            {
                long long n = 0;

                for (const auto& t : threads)
                    n += t.name == threadName ? t.wakeups : 0;

                return n;
            }

            /** The wake-ups of its first thread. */
            long long wakeupsOfMain() const
            {
                for (const auto& t : threads)
                    if (t.main)
                        return t.wakeups;

                return 0;
            }
        };

        struct Stretch
        {
            std::vector<ProcessUse> processes;
            Counters floor;
            std::optional<Counters> floorProcess;    // the same loop as the floor in a process of its own: the method's spread
            double seconds = 0.0;
            size_t samplesTaken = 0, samplesPlanned = 0;
            std::vector<std::string> lost;          // why samples were lost

            /** A process's processor time over the floor's, as a figure of the samples taken. */
            SampleFigure ratio (size_t process) const
            {
                return { floor.cpuNs > 0.0 && process < processes.size() ? processes[process].cpuNs() / floor.cpuNs : noFigure,
                         samplesTaken, samplesPlanned };
            }

            /** The floor process's processor time over the floor's: what the method measures for another
                program that does exactly what the floor does.
            */
            double floorProcessRatio() const
            {
                return floor.cpuNs > 0.0 && floorProcess ? floorProcess->cpuNs / floor.cpuNs : noFigure;
            }

            double percentOfCore (size_t process) const    { return 100.0 * processes[process].cpuNs() / 1e9 / seconds; }
            double floorPercentOfCore() const              { return 100.0 * floor.cpuNs / 1e9 / seconds; }
            double floorWakeupsPerSecond() const           { return seconds > 0.0 ? (double) floor.wakeups / seconds : noFigure; }

            /** "1.23x the floor (0.456 % of a core, 210 wake-ups/s; polling 1.01x 200/s, ...)". */
            std::string describe (size_t process, size_t busiest = 3) const
            {
                const auto& use = processes[process];
                auto line = formatFigure (ratio (process).value, "x") + " the floor (" + formatFigure (percentOfCore (process), "%")
                          + " of a core, " + formatFigure ((double) use.wakeups() / seconds) + " wake-ups/s";

                for (size_t i = 0; i < std::min (busiest, use.threads.size()); ++i)
                {
                    const auto& thread = use.threads[i];
                    line += (i == 0 ? "; " : ", ") + thread.name + " " + formatFigure (floor.cpuNs > 0.0 ? thread.cpuNs / floor.cpuNs : 0.0, "x")
                          + " " + formatFigure ((double) thread.wakeups / seconds, "/s");
                }

                return line + ")";
            }

            /** The floor's own line: its share of a core and wake-ups a second (and the floor process's). */
            std::string describeFloor() const
            {
                auto line = "the floor " + formatFigure (floorPercentOfCore(), "%") + " of a core, " + formatFigure ((double) floor.wakeups / seconds)
                          + " wake-ups/s";

                if (floorProcess)
                    line += ", the floor process " + formatFigure (floorProcessRatio(), "x") + " " + formatFigure ((double) floorProcess->wakeups / seconds, "/s");

                return line;
            }

            void printLost() const
            {
                for (const auto& why : lost)
                    std::printf ("  lost: %s\n", why.c_str());
            }
        };

        /** Several stretches one after another, each beside the floor. The machine's other work comes
            and goes between them, so a goal is judged on the median stretch and the spread is printed
            beside it.
        */
        struct Stretches
        {
            std::vector<Stretch> each;
            double load = noFigure;     // the machine's load average at their end

            /** The median of a process's ratios, as a figure of the stretches whose samples were all taken. */
            SampleFigure medianRatio (size_t process) const
            {
                return { median (ratios (process)), completeStretches(), each.size() };
            }

            /** Per stretch, one process's processor time over another's (an empty JUCE window's). */
            std::vector<double> ratiosBetween (size_t process, size_t reference) const
            {
                std::vector<double> values;

                for (const auto& stretch : each)
                {
                    const auto below = reference < stretch.processes.size() ? stretch.processes[reference].cpuNs() : 0.0;
                    values.push_back (below > 0.0 && process < stretch.processes.size() ? stretch.processes[process].cpuNs() / below : noFigure);
                }

                return values;
            }

            /** The median of ratiosBetween, as a figure of the stretches whose samples were all taken. */
            SampleFigure medianRatioBetween (size_t process, size_t reference) const
            {
                return { median (ratiosBetween (process, reference)), completeStretches(), each.size() };
            }

            /** "median 1.02x (0.91x to 1.25x: 1.25x 1.11x ...)" of ratiosBetween. */
            std::string describeRatioBetween (size_t process, size_t reference) const
            {
                return describeValues (ratiosBetween (process, reference));
            }

            /** The median of the floor process's ratios to the floor (noFigure without one). */
            SampleFigure medianFloorProcessRatio() const
            {
                std::vector<double> values;

                for (const auto& stretch : each)
                    if (stretch.floorProcess)
                        values.push_back (stretch.floorProcessRatio());

                return { values.size() == each.size() ? median (values) : noFigure, completeStretches(), each.size() };
            }

            /** "the floor process / the floor: median 1.49x (1.1x to 1.78x: 1.1x 1.49x ...)". */
            std::string describeFloorProcess() const
            {
                std::vector<double> values;

                for (const auto& stretch : each)
                    values.push_back (stretch.floorProcessRatio());

                return "the floor process / the floor: " + describeValues (values);
            }

            /** "median 1.49x (1.1x to 1.78x: 1.1x 1.49x ...)". */
            static std::string describeValues (const std::vector<double>& values)
            {
                auto line = "median " + formatFigure (median (values), "x") + " (" + formatFigure (percentile (values, 0.0), "x") + " to "
                          + formatFigure (percentile (values, 1.0), "x") + ":";

                for (const auto value : values)
                    line += " " + formatFigure (value, "x");

                return line + ")";
            }

            /** The stretch whose ratio is the median's (the lower middle one of an even count), for its
                thread-by-thread line.
            */
            const Stretch& medianStretch (size_t process) const
            {
                std::vector<size_t> order (each.size());

                for (size_t i = 0; i < order.size(); ++i)
                    order[i] = i;

                std::sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return ratioOf (a, process) < ratioOf (b, process); });
                return each[order[(order.size() - 1) / 2]];
            }

            /** "median 1.23x (1.10x to 1.40x over 5 stretches of 10 s: 1.10x 1.2x ...)". */
            std::string describeSpread (size_t process) const
            {
                const auto values = ratios (process);
                auto line = "median " + formatFigure (median (values), "x") + " (" + formatFigure (percentile (values, 0.0), "x") + " to "
                          + formatFigure (percentile (values, 1.0), "x") + " over " + std::to_string (each.size()) + " stretches:";

                for (const auto value : values)
                    line += " " + formatFigure (value, "x");

                return line + ")";
            }

            /** The median stretch's thread-by-thread line and the spread of the ratios. */
            std::string describe (size_t process, size_t busiest = 3) const
            {
                return medianStretch (process).describe (process, busiest) + ", " + describeSpread (process);
            }

            std::string describeFloor() const
            {
                std::vector<double> shares;

                for (const auto& stretch : each)
                    shares.push_back (stretch.floorPercentOfCore());

                return each.empty() ? std::string ("no floor") : each.front().describeFloor() + " (first stretch; median "
                                                                 + formatFigure (median (shares), "%") + " of a core); load average "
                                                                 + formatFigure (load);
            }

            double seconds() const
            {
                double total = 0.0;

                for (const auto& stretch : each)
                    total += stretch.seconds;

                return total;
            }

            size_t completeStretches() const
            {
                size_t complete = 0;

                for (const auto& stretch : each)
                    complete += stretch.samplesTaken >= stretch.samplesPlanned ? 1 : 0;

                return complete;
            }

            void printLost() const
            {
                for (const auto& stretch : each)
                    stretch.printLost();
            }

        private:
            double ratioOf (size_t stretch, size_t process) const   { return each[stretch].ratio (process).value; }

            std::vector<double> ratios (size_t process) const
            {
                std::vector<double> values;

                for (size_t i = 0; i < each.size(); ++i)
                    values.push_back (ratioOf (i, process));

                return values;
            }
        };

        /** The machine's one-minute load average (/proc/loadavg); noFigure when it cannot be read. */
        static double loadAverage()     { return machineLoadAverage(); }

        /** How many stretches an idle goal is judged over (their median). */
        static constexpr int stretchesJudged = 5;

        /** `count` stretches of `seconds` each, one after another (measure), with the floor process when
            there is one.
        */
        static Stretches measureStretches (const FloorThread& floor, const std::vector<int>& pids, int seconds,
                                           const FloorProcess* floorProcess = nullptr, int count = stretchesJudged)
        {
            Stretches stretches;

            for (int i = 0; i < count; ++i)
                stretches.each.push_back (measure (floor, pids, seconds, floorProcess));

            stretches.load = loadAverage();
            return stretches;
        }

        /** Samples every thread of the processes and the floor thread once a second over `seconds`,
            sleeping on the calling thread in between. A thread that starts in the stretch counts from
            its first sample; one that ends in it (a connection's threads) counts up to its last sample,
            since a program's short-lived threads are part of it at rest; a read that fails on a thread
            still there loses that sample. The floor thread
            and the calling thread (its reads of /proc) are left out of this process's own figures.
        */
        static Stretch measure (const FloorThread& floor, const std::vector<int>& pids, int seconds, const FloorProcess* floorProcess = nullptr)
        {
            Stretch m;
            m.samplesPlanned = (size_t) seconds + 1;
            m.processes.resize (pids.size());

            const auto self = (int) ::getpid(), measuring = (int) ::syscall (SYS_gettid);
            std::vector<std::map<int, Counters>> first (pids.size()), last (pids.size());
            std::vector<std::vector<Counters>> ended (pids.size());
            std::optional<Counters> floorFirst, floorLast, secondFirst, secondLast;
            const auto start = std::chrono::steady_clock::now();

            for (size_t sample = 0; sample < m.samplesPlanned; ++sample)
            {
                std::this_thread::sleep_until (start + std::chrono::seconds (sample));
                bool complete = true;

                for (size_t p = 0; p < pids.size(); ++p)
                {
                    std::map<int, Counters> now;

                    for (const auto tid : threadIds (pids[p]))
                    {
                        if (pids[p] == self && (tid == floor.getTid() || tid == measuring))
                            continue;

                        if (auto counters = readThread (pids[p], tid))
                            now[tid] = *counters;
                        else if (isThreadThere (pids[p], tid))
                            complete = false, m.lost.push_back ("thread " + std::to_string (tid) + " of " + std::to_string (pids[p]) + " could not be read");
                    }

                    if (now.empty())
                        complete = false, m.lost.push_back ("process " + std::to_string (pids[p]) + " has no threads: it has ended");

                    for (const auto& [tid, counters] : last[p])
                        if (now.count (tid) == 0)
                            ended[p].push_back (difference (first[p].at (tid), counters));

                    for (const auto& [tid, counters] : now)
                        first[p].emplace (tid, counters);

                    last[p] = std::move (now);
                }

                const auto floorNow = readThread (self, floor.getTid());

                if (! floorNow)
                    complete = false, m.lost.push_back ("the floor thread could not be read");
                else if (! floorFirst)
                    floorFirst = floorNow;

                floorLast = floorNow;

                if (floorProcess != nullptr)
                {
                    const auto secondNow = readThread (floorProcess->getPid(), floorProcess->getPid());

                    if (! secondNow)
                        complete = false, m.lost.push_back ("the floor process could not be read");
                    else if (! secondFirst)
                        secondFirst = secondNow;

                    secondLast = secondNow;
                }

                m.samplesTaken += complete ? 1 : 0;
            }

            m.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

            for (size_t p = 0; p < pids.size(); ++p)
            {
                for (const auto& [tid, end] : last[p])
                    m.processes[p].threads.push_back (difference (first[p].at (tid), end));

                m.processes[p].threads.insert (m.processes[p].threads.end(), ended[p].begin(), ended[p].end());

                std::sort (m.processes[p].threads.begin(), m.processes[p].threads.end(), [] (const auto& a, const auto& b)
                {
                    return a.cpuNs != b.cpuNs ? a.cpuNs > b.cpuNs : a.wakeups > b.wakeups;
                });
            }

            if (floorFirst && floorLast)
                m.floor = difference (*floorFirst, *floorLast);

            if (secondFirst && secondLast)
                m.floorProcess = difference (*secondFirst, *secondLast);

            return m;
        }

        static bool isThreadThere (int pid, int tid)
        {
            return ::access (("/proc/" + std::to_string (pid) + "/task/" + std::to_string (tid)).c_str(), F_OK) == 0;
        }

        /** The counters of /proc/<pid>/task/<tid>; nothing when the thread is gone or a read failed. */
        static std::optional<Counters> readThread (int pid, int tid)
        {
            const auto folder = "/proc/" + std::to_string (pid) + "/task/" + std::to_string (tid) + "/";
            const auto stat = readFile (folder + "stat");
            const auto schedstat = readFile (folder + "schedstat");
            const auto status = readFile (folder + "status");

            if (! stat || ! schedstat || ! status)
                return std::nullopt;

            Counters counters;
            const auto open = stat->find ('('), close = stat->rfind (')');

            if (open == std::string::npos || close == std::string::npos || close < open || close + 2 > stat->size())
                return std::nullopt;

            counters.name = stat->substr (open + 1, close - open - 1);

            // After the name: state (field 3) ... utime (14), stime (15).
            std::istringstream fields (stat->substr (close + 2));
            std::string field;

            for (int index = 3; index <= 15 && fields >> field; ++index)
                if (index == 14 || index == 15)
                    counters.ticks += std::stoll (field);

            counters.cpuNs = std::stod (*schedstat);
            counters.main = pid == tid;
            std::istringstream lines (*status);

            for (std::string line; std::getline (lines, line);)
                if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                    counters.wakeups += std::stoll (line.substr (line.find (':') + 1));
                else if (line.rfind ("nonvoluntary_ctxt_switches:", 0) == 0)
                    counters.preemptions += std::stoll (line.substr (line.find (':') + 1));

            return counters;
        }

        static std::vector<int> threadIds (int pid)
        {
            std::vector<int> tids;

            for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
                tids.push_back (task.getFileName().getIntValue());

            return tids;
        }

    private:
        static Counters difference (const Counters& begin, const Counters& end)
        {
            return { end.name, end.cpuNs - begin.cpuNs, end.ticks - begin.ticks, end.wakeups - begin.wakeups, end.preemptions - begin.preemptions, end.main };
        }

        static std::optional<std::string> readFile (const std::string& path)
        {
            std::ifstream in (path);

            if (! in)
                return std::nullopt;

            std::stringstream text;
            text << in.rdbuf();
            return in.bad() ? std::nullopt : std::optional<std::string> (text.str());
        }
    };
}
