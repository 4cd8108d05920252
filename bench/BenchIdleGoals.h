#pragma once

// How an idle goal is judged on what the method can see. Wake-ups are counts: a thread woken twice as often
// shows twice the count on any machine, busy or quiet. Processor time beside the floor spreads with the
// machine (the very same loop, in a second thread or a process of its own, measures 1.0x to 1.8x the
// floor from stretch to stretch), so its ratio is judged only against a limit outside that spread,
// measured in the same run: half again what a reference process (the floor's loop in a process of its
// own, or a second empty window) measures beside it.

#include "bench/BenchLoadBesideFloor.h"
#include "bench/BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace tavra::bench
{
    /** The wake-ups a second that threads of a program may have at rest: what the design needs of them,
        and why. The limit over a stretch is `floors` times the floor's wake-ups, `references` times those
        of the reference process's threads of the same names (an empty JUCE window's, for what JUCE itself
        wakes a window for), and `perSecond` more.
    */
    struct WakeupAllowance
    {
        /** Names of threads as /proc shows them (15 characters at most), or one of these. */
        static constexpr const char* mainThread = "<main>";         // the process's first: a JUCE program's message thread
        static constexpr const char* otherThreads = "<others>";     // every thread no other allowance names, together

        std::string what;                   // "the 5 ms polling", "the links at rest"
        std::vector<std::string> threads;   // together
        double floors = 0.0, references = 0.0, perSecond = 0.0;
        std::string why;                    // which wake-ups the limit allows, and why
    };

    using WakeupBudget = std::vector<WakeupAllowance>;

    namespace detail
    {
        inline bool isFor (const WakeupAllowance& allowance, const LoadBesideFloor::Counters& thread)
        {
            for (const auto& name : allowance.threads)
                if (name == thread.name || (name == WakeupAllowance::mainThread && thread.main))
                    return true;

            return false;
        }

        inline bool isNamed (const WakeupBudget& budget, const LoadBesideFloor::Counters& thread)
        {
            for (const auto& allowance : budget)
                if (isFor (allowance, thread))
                    return true;

            return false;
        }

        /** The wake-ups over the stretch of the process's threads an allowance is for. */
        inline long long wakeupsOf (const LoadBesideFloor::ProcessUse& use, const WakeupBudget& budget, const WakeupAllowance& allowance)
        {
            const auto others = std::find (allowance.threads.begin(), allowance.threads.end(), WakeupAllowance::otherThreads) != allowance.threads.end();
            long long n = 0;

            for (const auto& thread : use.threads)
                n += isFor (allowance, thread) || (others && ! isNamed (budget, thread)) ? thread.wakeups : 0;

            return n;
        }
    }

    /** Judges a process's wake-ups at rest against its budget, one goal line an allowance: the median over
        the stretches of the wake-ups a second of the threads it is for, against the median of its limit
        ("goal MaronelDeviceManager, wake-ups of the 5 ms polling ("Polling Timer": the floor's, and ...),
        median of the stretches: 202/s (at most 220/s) met"). `reference` is the process whose threads
        `references` counts. Stretches that lost samples leave the goals not judged, and the run fails.
    */
    inline void judgeWakeups (Goals& goals, const std::string& program, const LoadBesideFloor::Stretches& m, size_t process,
                              const WakeupBudget& budget, size_t reference = (size_t) -1)
    {
        for (const auto& allowance : budget)
        {
            std::vector<double> rates, limits;

            for (const auto& stretch : m.each)
            {
                if (process >= stretch.processes.size() || stretch.seconds <= 0.0)
                    continue;

                auto limit = allowance.floors * stretch.floorWakeupsPerSecond() + allowance.perSecond;

                if (allowance.references != 0.0)
                    limit += reference < stretch.processes.size()
                                 ? allowance.references * (double) detail::wakeupsOf (stretch.processes[reference], budget, allowance) / stretch.seconds
                                 : noFigure;

                rates.push_back ((double) detail::wakeupsOf (stretch.processes[process], budget, allowance) / stretch.seconds);
                limits.push_back (limit);
            }

            const auto what = program + ", wake-ups of " + allowance.what + " (" + allowance.why + "), median of the stretches";
            goals.atMost (what.c_str(), SampleFigure { median (rates), m.completeStretches(), m.each.size() }, median (limits), "/s");
        }
    }

    /** How far past the reference's ratio (the floor process's, or a second empty window's) a program's
        ratio may go in the same run. The references' own medians spread 0.91x to 1.25x from run to run,
        and the programs measured 0.97x to 1.47x: half again the reference's passes each of them, and
        still catches a cost that rose by half.
    */
    inline constexpr double referenceRatiosAllowed = 1.5;

    /** Judges a process's processor time over the floor's (the median of the stretches) against
        `floorProcesses` times the floor process's over the same stretches, scaled by the process's
        wake-ups over the floor's where it has more (each costs about a floor's wake-up; their count is
        judged on its own). Both spreads are printed above the goal. Without a floor process the goal has
        no limit and fails.
    */
    inline void judgeRatioToFloor (Goals& goals, const std::string& what, const LoadBesideFloor::Stretches& m, size_t process,
                                   double floorProcesses = referenceRatiosAllowed)
    {
        std::vector<double> limits, wakeupsToFloor, floorProcessRatios;

        for (const auto& stretch : m.each)
        {
            const auto toFloor = process < stretch.processes.size() && stretch.floor.wakeups > 0
                                   ? (double) stretch.processes[process].wakeups() / (double) stretch.floor.wakeups : noFigure;
            wakeupsToFloor.push_back (toFloor);
            floorProcessRatios.push_back (stretch.floorProcessRatio());
            limits.push_back (floorProcesses * stretch.floorProcessRatio() * std::max (1.0, toFloor));
        }

        const auto limit = median (limits);
        const auto line = what + " / the floor, median of the stretches (at most " + formatFigure (floorProcesses, "x") + " the floor process's "
                        + formatFigure (m.medianFloorProcessRatio().value, "x") + ", times its wake-ups over the floor's, "
                        + formatFigure (median (wakeupsToFloor), "x") + ", where more)";

        std::printf ("  spread: %s / the floor %s; the floor process / the floor %s\n", what.c_str(), m.describeSpread (process).c_str(),
                     LoadBesideFloor::Stretches::describeValues (floorProcessRatios).c_str());
        goals.expect (! std::isnan (limit), "the floor process was measured beside the floor");
        goals.atMost (line.c_str(), m.medianRatio (process), std::isnan (limit) ? 0.0 : limit, "x");
    }

    /** Judges a process's processor time over a reference process's (an empty JUCE window's), the median of
        the stretches, against `twins` times a twin of the reference's (a second empty window) over the
        same stretches: what the method measures for a process that does what the reference does. Both
        spreads are printed above the goal.
    */
    inline void judgeRatioBeside (Goals& goals, const std::string& what, const LoadBesideFloor::Stretches& m, size_t process, size_t reference,
                                  size_t twin, const std::string& twinName, double twins = referenceRatiosAllowed)
    {
        const auto twinRatio = m.medianRatioBetween (twin, reference).value;
        const auto limit = twins * twinRatio;
        const auto line = what + ", median of the stretches (at most " + formatFigure (twins, "x") + " " + twinName + "'s "
                        + formatFigure (twinRatio, "x") + ")";

        std::printf ("  spread: %s %s; %s %s\n", what.c_str(), m.describeRatioBetween (process, reference).c_str(), twinName.c_str(),
                     m.describeRatioBetween (twin, reference).c_str());
        goals.expect (! std::isnan (limit), (twinName + " was measured beside the reference").c_str());
        goals.atMost (line.c_str(), m.medianRatioBetween (process, reference), std::isnan (limit) ? 0.0 : limit, "x");
    }
}
