#include "bench/BenchIdleBudgets.h"
#include "bench/BenchIdleGoals.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using tavra::bench::Arguments;
using tavra::bench::Goals;
using tavra::bench::LoadBesideFloor;
namespace budgets = tavra::bench::budgets;

namespace
{
    struct ThreadFigures
    {
        std::string name;
        double wakeupsPerSecond = 0.0;
        bool main = false;
        double cpuToFloor = 0.0;
    };

    /** Stretches of 10 s with the floor at 200 wake-ups a second and the threads given, in one process, each
        stretch alike; `taken` of 11 samples in each.
    */
    LoadBesideFloor::Stretches stretchesOf (const std::vector<ThreadFigures>& threads, size_t taken = 11, double floorProcessToFloor = 1.3,
                                            size_t count = 5)
    {
        constexpr double seconds = 10.0, floorNs = 1e7;
        LoadBesideFloor::Stretches stretches;

        for (size_t i = 0; i < count; ++i)
        {
            LoadBesideFloor::Stretch stretch;
            stretch.seconds = seconds;
            stretch.samplesTaken = taken;
            stretch.samplesPlanned = 11;
            stretch.floor = { "floor", floorNs, 0, (long long) (200 * seconds), 0, false };
            stretch.floorProcess = LoadBesideFloor::Counters { "floor", floorNs * floorProcessToFloor, 0, (long long) (200 * seconds), 0, true };
            stretch.processes.resize (1);

            for (const auto& thread : threads)
                stretch.processes[0].threads.push_back ({ thread.name, floorNs * thread.cpuToFloor, 0, (long long) (thread.wakeupsPerSecond * seconds), 0,
                                                          thread.main });

            stretches.each.push_back (stretch);
        }

        stretches.load = 1.0;
        return stretches;
    }

    /** What a judge printed, and the run's exit code after it. */
    struct Judged
    {
        std::string printed;
        int exitCode = 0;
    };

    template <typename Judge>
    Judged judge (Judge&& judgeInto)
    {
        const Arguments full (juce::StringArray(), {}, "bench");
        testing::internal::CaptureStdout();
        Goals goals (full);
        judgeInto (goals);
        return { testing::internal::GetCapturedStdout(), goals.exitCode() };
    }

    // The device server at rest as the design has it: the polling at the floor's rate and its two freshness
    // checks, the message thread's keep-alive, a timer's deadline thread; its links asleep.
    const std::vector<ThreadFigures> serverAsDesigned {
        { "Polling Timer", 202.0, false, 1.2 }, { "MaronelDeviceMa", 1.0, true, 0.02 }, { "Timer deadlines", 0.7, false, 0.01 },
        { "MaronelDeviceMa", 1.0, false, 0.01 }, { "Renderer Link", 0.0 }, { "Renderer Send", 0.0 }, { "IPC connection", 0.0 }, { "IPC writer", 0.0 },
    };

    /** The threads with those of a name (or the main thread, for WakeupAllowance::mainThread) at another figure. */
    std::vector<ThreadFigures> with (std::vector<ThreadFigures> threads, const std::string& name, double wakeupsPerSecond, double cpuToFloor = 0.0)
    {
        for (auto& thread : threads)
            if (name == tavra::bench::WakeupAllowance::mainThread ? thread.main : thread.name == name && ! thread.main)
            {
                thread.wakeupsPerSecond = wakeupsPerSecond;
                thread.cpuToFloor = cpuToFloor > 0.0 ? cpuToFloor : thread.cpuToFloor;
            }

        return threads;
    }

    struct Regression
    {
        const char* name;
        std::vector<ThreadFigures> threads;
        bool caught;
    };

    void PrintTo (const Regression& regression, std::ostream* out)     { *out << regression.name; }

    class ServerAtRestBudget : public testing::TestWithParam<Regression> {};
}

// The server's budget at rest passes the server as designed, and catches what woke more than it needs.
TEST_P (ServerAtRestBudget, CatchesAThreadThatWakesMoreThanTheDesignNeeds)
{
    const auto& regression = GetParam();
    const auto m = stretchesOf (regression.threads);
    const auto judged = judge ([&] (Goals& goals) { tavra::bench::judgeWakeups (goals, "server", m, 0, budgets::serverAtRest()); });

    EXPECT_EQ (judged.exitCode, regression.caught ? 1 : 0) << judged.printed;
    EXPECT_EQ (judged.printed.find ("MISSED") != std::string::npos, regression.caught) << judged.printed;
}

INSTANTIATE_TEST_SUITE_P (Regressions, ServerAtRestBudget, testing::Values (
    Regression { "as designed", serverAsDesigned, false },
    Regression { "a polling thread woken twice as often", with (serverAsDesigned, "Polling Timer", 404.0), true },
    Regression { "a renderer link that wakes once a second at rest", with (serverAsDesigned, "Renderer Link", 1.0), true },
    Regression { "a client's writer woken for each meter frame", with (serverAsDesigned, "IPC writer", 11.1), true },
    Regression { "the message thread reading meters 57 times a second", with (serverAsDesigned, tavra::bench::WakeupAllowance::mainThread, 57.0), true },
    Regression { "a 5 Hz timer on the message thread", with (serverAsDesigned, tavra::bench::WakeupAllowance::mainThread, 1.0 + 5.0), true },
    Regression { "a timers' deadline thread that wakes 4 times a second", with (serverAsDesigned, "Timer deadlines", 4.0), true }),
    [] (const testing::TestParamInfo<Regression>& info)
    {
        std::string name;

        for (const auto* c = info.param.name; *c != 0; ++c)
            name += std::isalnum ((unsigned char) *c) ? *c : '_';

        return name;
    });

// The control program is judged beside an empty JUCE window: JUCE's own refreshes are allowed, a timer of
// its own that runs while nothing changes is not (the history meter that ticked 6 times a second while still).
TEST (IdleGoals, AControlProgramTimerThatRunsWhileStillIsCaughtBesideTheEmptyWindow)
{
    const auto judgeControl = [] (double messageThreadWakeups)
    {
        auto m = stretchesOf ({ { "JUCE Timer", 296.0 }, { "TAVRA Control", messageThreadWakeups, true }, { "UDPServer Threa", 1.0 }, { "IPC connection", 0.0 } });

        for (auto& stretch : m.each)
            stretch.processes.push_back ({ { { "JUCE Timer", 0.0, 0, 2960, 0, false }, { "control_rest_be", 0.0, 0, 990, 0, true } } });

        return judge ([&] (Goals& goals) { tavra::bench::judgeWakeups (goals, "control", m, 0, budgets::controlProgramAtRest(), 1); });
    };

    EXPECT_EQ (judgeControl (99.0).exitCode, 0) << judgeControl (99.0).printed;

    const auto withTimer = judgeControl (99.0 + 6.0);
    EXPECT_EQ (withTimer.exitCode, 1) << withTimer.printed;
    EXPECT_NE (withTimer.printed.find ("the message thread"), std::string::npos);
    EXPECT_NE (withTimer.printed.find ("MISSED"), std::string::npos) << withTimer.printed;
}

// JUCE's timer thread wakes as often as the empty window's (every window's refreshes); a juce::Timer of the
// program's own running while nothing changes (20 a second, here) wakes it beyond the empty window's + 5 %.
TEST (IdleGoals, AJuceTimerOfTheControlProgramsOwnIsCaughtOnJucesTimerThread)
{
    const auto judgeTimerThread = [] (double timerThreadWakeups)
    {
        auto m = stretchesOf ({ { "JUCE Timer", timerThreadWakeups }, { "TAVRA Control", 99.0, true }, { "UDPServer Threa", 1.0 } });

        for (auto& stretch : m.each)
            stretch.processes.push_back ({ { { "JUCE Timer", 0.0, 0, 2960, 0, false }, { "control_rest_be", 0.0, 0, 990, 0, true } } });

        return judge ([&] (Goals& goals) { tavra::bench::judgeWakeups (goals, "control", m, 0, budgets::controlProgramAtRest(), 1); });
    };

    EXPECT_EQ (judgeTimerThread (297.0).exitCode, 0) << judgeTimerThread (297.0).printed;

    const auto withTimer = judgeTimerThread (296.0 + 20.0);
    EXPECT_EQ (withTimer.exitCode, 1) << withTimer.printed;
    EXPECT_NE (withTimer.printed.find ("JUCE's timer thread"), std::string::npos) << withTimer.printed;
    EXPECT_NE (withTimer.printed.find ("MISSED"), std::string::npos) << withTimer.printed;
}

// A figure of fewer samples than planned stands for nothing: even counts well within the budget fail.
TEST (IdleGoals, AJudgeWithTooFewSamplesFailsTheRun)
{
    const auto judged = judge ([] (Goals& goals)
    {
        tavra::bench::judgeWakeups (goals, "server", stretchesOf (serverAsDesigned, 9), 0, budgets::serverAtRest());
        tavra::bench::judgeRatioToFloor (goals, "server", stretchesOf (serverAsDesigned, 9), 0);
    });

    EXPECT_EQ (judged.exitCode, 1);
    EXPECT_NE (judged.printed.find ("NOT JUDGED"), std::string::npos) << judged.printed;
    EXPECT_EQ (judged.printed.find (") met"), std::string::npos) << judged.printed;

    const auto none = judge ([] (Goals& goals) { tavra::bench::judgeWakeups (goals, "server", stretchesOf (serverAsDesigned, 11, 1.3, 0), 0, budgets::serverAtRest()); });
    EXPECT_EQ (none.exitCode, 1);
    EXPECT_NE (none.printed.find ("NOT JUDGED"), std::string::npos) << none.printed;
}

// The processor time is judged against the floor process of the same run: the method's spread passes,
// a process that costs well beyond what its wake-ups do is caught, and one with no floor process beside it
// has no limit and fails.
TEST (IdleGoals, TheRatioToTheFloorIsJudgedOutsideTheFloorProcesssSpread)
{
    const auto ratioOf = [] (double pollingToFloor, double floorProcessToFloor)
    {
        const auto m = stretchesOf (with (serverAsDesigned, "Polling Timer", 202.0, pollingToFloor), 11, floorProcessToFloor);
        return judge ([&] (Goals& goals) { tavra::bench::judgeRatioToFloor (goals, "server", m, 0); });
    };

    // The highest the programs measured (1.47x) beside an ordinary floor process, and a floor process low in its spread.
    EXPECT_EQ (ratioOf (1.43, 1.0).exitCode, 0) << ratioOf (1.43, 1.0).printed;
    EXPECT_EQ (ratioOf (1.2, 0.9).exitCode, 0) << ratioOf (1.2, 0.9).printed;
    EXPECT_EQ (ratioOf (3.0, 1.0).exitCode, 1) << ratioOf (3.0, 1.0).printed;
    EXPECT_NE (ratioOf (1.2, 1.0).printed.find ("the floor process / the floor median 1x"), std::string::npos) << ratioOf (1.2, 1.0).printed;

    auto alone = stretchesOf (serverAsDesigned);

    for (auto& stretch : alone.each)
        stretch.floorProcess.reset();

    EXPECT_EQ (judge ([&] (Goals& goals) { tavra::bench::judgeRatioToFloor (goals, "server", alone, 0); }).exitCode, 1);
}

// A polling tick that costs half again what it did is caught wherever the floor process falls in its
// spread from run to run (0.91x to 1.25x), and the tick as it is passes there.
TEST (IdleGoals, AServerTickThatCostsHalfAgainIsCaughtAtEveryFloorProcessSeen)
{
    constexpr double pollingAsItIs = 1.2;

    for (const auto floorProcessToFloor : { 0.91, 1.0, 1.1, 1.25 })
    {
        SCOPED_TRACE (floorProcessToFloor);
        const auto ratioOf = [&] (double pollingToFloor)
        {
            const auto m = stretchesOf (with (serverAsDesigned, "Polling Timer", 202.0, pollingToFloor), 11, floorProcessToFloor);
            return judge ([&] (Goals& goals) { tavra::bench::judgeRatioToFloor (goals, "server", m, 0); });
        };

        EXPECT_EQ (ratioOf (pollingAsItIs).exitCode, 0) << ratioOf (pollingAsItIs).printed;
        const auto costlier = ratioOf (pollingAsItIs * 1.6);
        EXPECT_EQ (costlier.exitCode, 1) << costlier.printed;
        EXPECT_NE (costlier.printed.find ("MISSED"), std::string::npos) << costlier.printed;
    }
}

// A latency is judged by the burners the bench runs beside it, at every load: its quiet limit with none,
// its busy one up to a burner on every processor, its overloaded one up to twice as many; the line names
// the burners. A figure of lost samples fails at any of them.
TEST (IdleGoals, ALatencyIsJudgedByTheBurnersBesideItAtEveryLoad)
{
    constexpr tavra::bench::LoadBands bands { 7.0, 10.0, 25.0 };
    const auto processors = (int) tavra::bench::LoadBands::processors();
    const auto at = [&] (double p99, int burners)
    {
        return judge ([&] (Goals& goals) { bands.judge (goals, "p99", { p99, 100, 100 }, burners, "ms"); });
    };

    struct Case { double p99; int burners; int exitCode; };
    const Case cases[] {
        { 6.0, 0, 0 }, { 8.0, 0, 1 },
        { 9.0, processors / 2, 0 }, { 9.0, processors, 0 }, { 12.0, processors, 1 },
        { 11.8, processors + 1, 0 }, { 24.0, 2 * processors, 0 }, { 26.0, 2 * processors, 1 },
    };

    for (const auto& c : cases)
    {
        const auto judged = at (c.p99, c.burners);
        EXPECT_EQ (judged.exitCode, c.exitCode) << judged.printed;
        EXPECT_NE (judged.printed.find ("(" + std::to_string (c.burners) + " beside it on " + std::to_string (processors) + " processors"),
                   std::string::npos) << judged.printed;
        EXPECT_EQ (judged.printed.find ("not judged"), std::string::npos) << judged.printed;
    }

    EXPECT_EQ (judge ([&] (Goals& goals) { bands.judge (goals, "p99", { 20.0, 90, 100 }, 2 * processors, "ms"); }).exitCode, 1);
}

// Measured for real through /proc: a thread on the floor's own 5 ms grid is within the polling's budget, and
// a link thread that wakes every 20 ms is caught, on a busy machine as on a quiet one (a wake-up is counted
// as the thread goes to sleep, never as another program preempts it).
TEST (IdleGoals, ALinkThatWakesAtRestIsCaughtWhereThePollingIsNot)
{
    std::atomic<bool> stopping { false };
    const auto named = [&] (const char* name, std::chrono::milliseconds period)
    {
        return std::thread ([&stopping, name, period]
        {
            ::pthread_setname_np (::pthread_self(), name);
            auto next = std::chrono::steady_clock::now();

            while (! stopping)
                std::this_thread::sleep_until (next += period);
        });
    };

    const tavra::bench::FloorThread floor;
    auto polling = named ("Polling Timer", std::chrono::milliseconds (5));
    auto link = named ("Renderer Link", std::chrono::milliseconds (20));
    const auto m = LoadBesideFloor::measureStretches (floor, { (int) ::getpid() }, 2, nullptr, 2);
    stopping = true;
    polling.join();
    link.join();

    const auto budget = budgets::serverAtRest();
    const tavra::bench::WakeupBudget pollingOnly { budget[0] }, linksOnly { budget[2] };
    const auto judgedPolling = judge ([&] (Goals& goals) { tavra::bench::judgeWakeups (goals, "test", m, 0, pollingOnly); });
    const auto judgedLinks = judge ([&] (Goals& goals) { tavra::bench::judgeWakeups (goals, "test", m, 0, linksOnly); });

    EXPECT_EQ (judgedPolling.exitCode, 0) << judgedPolling.printed;
    EXPECT_EQ (judgedLinks.exitCode, 1) << judgedLinks.printed;
    EXPECT_NE (judgedLinks.printed.find ("MISSED"), std::string::npos) << judgedLinks.printed;
}
