// The control program at rest as a user leaves it: the real `TAVRA Control` bound to the real device server
// with a simulated TAVRA (its meters silent), its main window on the display and nothing moving, beside two
// empty JUCE windows of the main window's size, each in a process of its own (the floor of any JUCE
// program with a window on this display, and its twin: how far two of them differ here), a thread of this
// program waking every 5 ms (the floor) and a process doing the same (bench/BenchFloorThread.h), all over
// the same stretch,
// their threads read from /proc, in 5 stretches one after another. It prints each one's processor time and
// wake-ups, its busiest threads (the median stretch's) and the spread of the stretches, and the control
// program's time as a ratio to the empty window's. Goals, on the median of the stretches: the wake-ups of
// the control program's threads, named, at most the empty window's for what JUCE wakes a window for
// and what its meters' keep-alive needs, its links none (bench/BenchIdleBudgets.h); its processor time at
// most 1.5x the second empty window's over the first's; the device server beside it, its wake-ups within the
// budget of a server at rest and its processor time at most 1.5x the floor process's over the floor. Then
// the same 5 stretches again as scripts/run.sh shows it: every meter at a standing level, the room
// outputs' waves moving. Goals: the same wake-ups (the waves run on the window's own refreshes), and its
// processor time at most 1.15x the empty window's (against the second empty window's over the first's).
// It exits with 1 when a goal is missed or samples are lost. --quick: stretches of 1 s, no figure judged.
//
//   scripts/with-test-network.sh build/bin/control_rest_bench [seconds a stretch, default 10] [--burners n] [--quick]

#include "bench/BenchCpuBurners.h"
#include "bench/BenchEmptyWindow.h"
#include "bench/BenchFloorThread.h"
#include "bench/BenchIdleBudgets.h"
#include "bench/BenchIdleGoals.h"
#include "bench/BenchLoadBesideFloor.h"
#include "bench/BenchSupport.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/e2e/WholeSystemRun.h"

#include <cstdio>
#include <vector>

namespace
{
    /** What the moving waves may add to the window at rest: their frames are drawn ahead and put onto
        the window as they are, so a frame costs its own few pixels and little else.
    */
    constexpr double wavesToEmptyWindow = 1.15;
}

int main (int argc, char** argv)
{
    if (tavra::bench::EmptyWindow::isRequested (argc, argv))
        return tavra::bench::EmptyWindow::runProgram (argc, argv);

    const tavra::bench::Arguments arguments (argc, argv, { "seconds" }, true);
    const int seconds = arguments.count (1, 10, 1, 1, 600);

    tavra::test::prepareTestDisplay();
    const tavra::bench::CpuBurners burners (arguments.burners());
    juce::ScopedJuceInitialiser_GUI juce;
    tavra::bench::ScopedQuietLog quiet;
    tavra::bench::Goals goals (arguments);
    tavra::test::WholeSystemRun run;

    if (! run.display.isUsable())
    {
        std::fprintf (stderr, "no display with the XTest extension: run it under scripts/with-test-network.sh\n");
        return 1;
    }

    if (! run.startBound())
    {
        std::fprintf (stderr, "the control program did not bind the simulated TAVRA:\n%s\n%s\n", run.serverLog().toRawUTF8(),
                      run.controlLog().toRawUTF8());
        return 1;
    }

    const tavra::bench::FloorThread floor;
    const tavra::bench::FloorProcess floorProcess (floor);
    const auto windowSeconds = 2 * seconds * tavra::bench::LoadBesideFloor::stretchesJudged + 40;
    const tavra::bench::EmptyWindow empty (run.display, windowSeconds), twin (run.display, windowSeconds, "bare JUCE window beside it");
    const auto window = run.findMainWindow();

    if (! empty.isShown() || ! twin.isShown() || ! window)
    {
        std::fprintf (stderr, "the empty JUCE windows or the control program's main window are not on the display\n");
        return 1;
    }

    // The control program's window on top, as the user left it, and the pictures settled. Raised under
    // the pointer, it saw a pointer move: its tooltip window exists (and wakes it about 18 times a
    // second) until the pointer has rested 6 s (OnDemandTooltips).
    run.display.raise (*window);
    tavra::test::pumpMessagesFor (500);
    run.waitForStillPicture (*window);
    tavra::test::pumpMessagesFor (arguments.pick (6500, 1000));

    using tavra::bench::LoadBesideFloor;
    constexpr size_t control = 0, emptyWindow = 1, server = 2, twinWindow = 3;
    const auto m = LoadBesideFloor::measureStretches (floor, { (int) run.control.getProcessId(), empty.getProcessId(),
                                                               (int) run.server.getProcessId(), twin.getProcessId() }, seconds, &floorProcess);

    using tavra::bench::formatFigure;
    std::printf ("TAVRA Control bound to MaronelDeviceManager with a simulated TAVRA, at rest, over %zu stretches of %s s beside two empty\n"
                 "JUCE windows of its main window's size (processes of their own) a thread waking every 5 ms (the floor) and a process doing the same:\n",
                 m.each.size(), formatFigure ((double) seconds).c_str());
    std::printf ("  TAVRA Control         %s\n  empty JUCE window     %s\n  the second one        %s\n  MaronelDeviceManager  %s\n  %s\n  %s\n",
                 m.describe (control, 6).c_str(), m.describe (emptyWindow, 4).c_str(), m.describe (twinWindow, 4).c_str(),
                 m.describe (server, 4).c_str(), m.describeFloor().c_str(), m.describeFloorProcess().c_str());
    std::printf ("  TAVRA Control / the empty window: %s\n  the second empty window / the first: %s\n",
                 m.describeRatioBetween (control, emptyWindow).c_str(), m.describeRatioBetween (twinWindow, emptyWindow).c_str());
    m.printLost();
    std::fflush (stdout);

    namespace budgets = tavra::bench::budgets;
    tavra::bench::judgeWakeups (goals, "TAVRA Control bound, at rest, beside an empty JUCE window", m, control, budgets::controlProgramAtRest(),
                                emptyWindow);
    tavra::bench::judgeRatioBeside (goals, "TAVRA Control bound, at rest / an empty JUCE window", m, control, emptyWindow, twinWindow,
                                    "the second empty window");
    tavra::bench::judgeWakeups (goals, "MaronelDeviceManager with one control program bound", m, server, budgets::serverAtRest());
    tavra::bench::judgeRatioToFloor (goals, "MaronelDeviceManager with one control program bound", m, server);

    // As scripts/run.sh shows it: the simulator's meters at a standing level (-10 dB on every output),
    // the room waves moving on the window's own refreshes, nothing else.
    goals.expect (run.setMeterLevels ([] (int) { return 20000; }), "the standing levels were written into the device");
    tavra::test::pumpMessagesFor (1500);
    const auto standing = LoadBesideFloor::measureStretches (floor, { (int) run.control.getProcessId(), empty.getProcessId(),
                                                                      (int) run.server.getProcessId(), twin.getProcessId() }, seconds, &floorProcess);
    std::printf ("The same, every meter at a standing level (the room waves moving), over %zu stretches of %s s:\n"
                 "  TAVRA Control         %s\n  empty JUCE window     %s\n  the second one        %s\n  %s\n",
                 standing.each.size(), formatFigure ((double) seconds).c_str(), standing.describe (control, 6).c_str(),
                 standing.describe (emptyWindow, 4).c_str(), standing.describe (twinWindow, 4).c_str(), standing.describeFloor().c_str());
    standing.printLost();
    std::fflush (stdout);

    const std::string shown ("TAVRA Control as scripts/run.sh shows it (standing levels, the waves moving)");
    tavra::bench::judgeWakeups (goals, shown + ", beside an empty JUCE window", standing, control, budgets::controlProgramAtRest(), emptyWindow);
    tavra::bench::judgeRatioBeside (goals, shown + " / an empty JUCE window", standing, control, emptyWindow, twinWindow,
                                    "the second empty window", wavesToEmptyWindow);

    goals.expect (run.quitControlWithExitAll(), "the control program ended on exitall");
    goals.expect (run.quitServerWithExitAll(), "the device server ended on exitall");
    return goals.exitCode();
}
