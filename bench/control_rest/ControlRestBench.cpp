// The control program at rest as a user leaves it: the real `TAVRA Control` bound to the real device server
// with a simulated TAVRA (its meters silent), its main window on the display and nothing moving, beside an
// empty JUCE window of the main window's size in a process of its own (the floor of any JUCE program with
// a window on this display) and a thread of this program waking every 5 ms, all over the same stretch,
// their threads read from /proc, in 5 stretches one after another. It prints each one's processor time and
// wake-ups, its busiest threads (the median stretch's) and the spread of the stretches, and the control
// program's time as a ratio to the empty window's. Goals, on the median of the stretches: the control
// program at most 1.05x the empty window; the device server beside it at most 1.2x the floor on a quiet
// machine, 1.4x on a busy one (load average of half the processors or more). It exits with 1 when a goal
// is missed or samples are lost. --quick: stretches of 1 s, no figure judged.
//
//   scripts/with-test-network.sh build/bin/control_rest_bench [seconds a stretch, default 10] [--quick]

#include "bench/BenchEmptyWindow.h"
#include "bench/BenchFloorThread.h"
#include "bench/BenchLoadBesideFloor.h"
#include "bench/BenchSupport.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/e2e/WholeSystemRun.h"

#include <cstdio>
#include <vector>

namespace
{
    constexpr double restToEmptyWindowGoal = 1.05;

    // The server beside it, with this one control program bound, on a quiet machine and a busy one.
    constexpr tavra::bench::LoadBesideFloor::QuietAndBusy serverToFloorGoal { 1.2, 1.4 };
}

int main (int argc, char** argv)
{
    if (tavra::bench::EmptyWindow::isRequested (argc, argv))
        return tavra::bench::EmptyWindow::runProgram (argc, argv);

    const tavra::bench::Arguments arguments (argc, argv, { "seconds" });
    const int seconds = arguments.count (1, 10, 1, 1, 600);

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
    const tavra::bench::EmptyWindow empty (run.display, seconds * tavra::bench::LoadBesideFloor::stretchesJudged + 30);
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

    using tavra::bench::LoadBesideFloor;
    const auto m = LoadBesideFloor::measureStretches (floor, { (int) run.control.getProcessId(), empty.getProcessId(),
                                                               (int) run.server.getProcessId() }, seconds);

    // Per stretch, the control program over the empty window beside it; judged on their median.
    std::vector<double> toEmptyEach;

    for (const auto& stretch : m.each)
    {
        const auto emptyNs = stretch.processes[1].cpuNs();
        toEmptyEach.push_back (emptyNs > 0.0 ? stretch.processes[0].cpuNs() / emptyNs : tavra::bench::noFigure);
    }

    const tavra::bench::SampleFigure toEmpty { tavra::bench::median (toEmptyEach), m.completeStretches(), m.each.size() };
    const auto serverGoal = serverToFloorGoal.limitAt (m.load);

    using tavra::bench::formatFigure;
    std::printf ("TAVRA Control bound to MaronelDeviceManager with a simulated TAVRA, at rest, over %zu stretches of %s s beside an empty\n"
                 "JUCE window of its main window's size (a process of its own) and a thread waking every 5 ms (the floor):\n",
                 m.each.size(), formatFigure ((double) seconds).c_str());
    std::printf ("  TAVRA Control         %s\n  empty JUCE window     %s\n  MaronelDeviceManager  %s\n  %s\n",
                 m.describe (0, 4).c_str(), m.describe (1, 4).c_str(), m.describe (2, 3).c_str(), m.describeFloor().c_str());
    std::printf ("  TAVRA Control / the empty window: median %s (", formatFigure (toEmpty.value, "x").c_str());

    for (size_t i = 0; i < toEmptyEach.size(); ++i)
        std::printf ("%s%s", i == 0 ? "" : " ", formatFigure (toEmptyEach[i], "x").c_str());

    std::printf ("; from %s to %s)\n", formatFigure (tavra::bench::percentile (toEmptyEach, 0.0), "x").c_str(),
                 formatFigure (tavra::bench::percentile (toEmptyEach, 1.0), "x").c_str());
    m.printLost();
    std::fflush (stdout);

    goals.atMost ("TAVRA Control bound, at rest / an empty JUCE window, median of the stretches", toEmpty, restToEmptyWindowGoal, "x");
    goals.atMost (LoadBesideFloor::QuietAndBusy::isBusy (m.load)
                      ? "MaronelDeviceManager with one control program bound / the floor, median of the stretches, a busy machine"
                      : "MaronelDeviceManager with one control program bound / the floor, median of the stretches, a quiet machine",
                  m.medianRatio (2), serverGoal, "x");
    goals.expect (run.quitControlWithExitAll(), "the control program ended on exitall");
    goals.expect (run.quitServerWithExitAll(), "the device server ended on exitall");
    return goals.exitCode();
}
