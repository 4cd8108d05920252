// The control program at rest as a user leaves it: the real `TAVRA Control` bound to the real device server
// with a simulated TAVRA (its meters silent), its main window on the display and nothing moving, beside an
// empty JUCE window of the main window's size in a process of its own (the floor of any JUCE program with
// a window on this display) and a thread of this program waking every 5 ms, all over the same stretch,
// their threads read from /proc. It prints each one's processor time and wake-ups, its busiest threads,
// and the control program's time as a ratio to the empty window's. Goal: at most 1.05x. It exits with 1
// when the goal is missed or samples are lost. --quick: a stretch of 1 s, no figure judged.
//
//   scripts/with-test-network.sh build/bin/control_rest_bench [seconds, default 20] [--quick]

#include "bench/BenchEmptyWindow.h"
#include "bench/BenchFloorThread.h"
#include "bench/BenchLoadBesideFloor.h"
#include "bench/BenchSupport.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/e2e/WholeSystemRun.h"

#include <cstdio>

namespace
{
    constexpr double restToEmptyWindowGoal = 1.05;
}

int main (int argc, char** argv)
{
    if (tavra::bench::EmptyWindow::isRequested (argc, argv))
        return tavra::bench::EmptyWindow::runProgram (argc, argv);

    const tavra::bench::Arguments arguments (argc, argv, { "seconds" });
    const int seconds = arguments.count (1, 20, 1, 1, 600);

    tavra::test::prepareTestDisplay();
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
    const tavra::bench::EmptyWindow empty (run.display, seconds + 30);
    const auto window = run.findMainWindow();

    if (! empty.isShown() || ! window)
    {
        std::fprintf (stderr, "the empty JUCE window or the control program's main window is not on the display\n");
        return 1;
    }

    // The control program's window on top, as the user left it, and both pictures settled.
    run.display.raise (*window);
    tavra::test::pumpMessagesFor (500);
    run.waitForStillPicture (*window);
    tavra::test::pumpMessagesFor (1000);

    const auto m = tavra::bench::LoadBesideFloor::measure (floor, { (int) run.control.getProcessId(), empty.getProcessId(),
                                                                    (int) run.server.getProcessId() }, seconds);
    const auto emptyNs = m.processes[1].cpuNs();
    const tavra::bench::SampleFigure toEmpty { emptyNs > 0.0 ? m.processes[0].cpuNs() / emptyNs : tavra::bench::noFigure,
                                               m.samplesTaken, m.samplesPlanned };

    using tavra::bench::formatFigure;
    std::printf ("TAVRA Control bound to MaronelDeviceManager with a simulated TAVRA, at rest, over %s s beside an empty JUCE window\n"
                 "of its main window's size (a process of its own) and a thread waking every 5 ms (the floor):\n", formatFigure (m.seconds).c_str());
    std::printf ("  TAVRA Control         %s\n  empty JUCE window     %s\n  MaronelDeviceManager  %s\n  %s\n",
                 m.describe (0, 4).c_str(), m.describe (1, 4).c_str(), m.describe (2, 3).c_str(), m.describeFloor().c_str());
    std::printf ("  TAVRA Control / the empty window: %s (%s / %s of a core, %s / %s wake-ups/s)\n", formatFigure (toEmpty.value, "x").c_str(),
                 formatFigure (m.percentOfCore (0), "%").c_str(), formatFigure (m.percentOfCore (1), "%").c_str(),
                 formatFigure ((double) m.processes[0].wakeups() / m.seconds).c_str(), formatFigure ((double) m.processes[1].wakeups() / m.seconds).c_str());
    m.printLost();
    std::fflush (stdout);

    goals.atMost ("TAVRA Control bound, at rest / an empty JUCE window, over the same stretch", toEmpty, restToEmptyWindowGoal, "x");
    goals.expect (run.quitControlWithExitAll(), "the control program ended on exitall");
    goals.expect (run.quitServerWithExitAll(), "the device server ended on exitall");
    return goals.exitCode();
}
