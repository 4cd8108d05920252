#include "bench/BenchSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using tavra::bench::processCpuSecondsOf;

    // A stretch of processor time far above a reading's resolution and what the rest of a process uses
    // meanwhile, but short.
    constexpr double burnedMs = 100.0;

    /** Keeps a processor busy until the calling thread has used `ms` of processor time: however loaded
        the machine, it ends having used that much.
    */
    void burnProcessorTime (double ms)
    {
        const auto start = tavra::bench::threadCpuMs();

        while (tavra::bench::threadCpuMs() - start < ms)
        {
        }
    }

    /** Another process that starts a thread, lets it burn its processor time and end, then waits for
        its parent: its threads are then only the one that waits.
    */
    class ProcessWithAnEndedThread
    {
    public:
        ProcessWithAnEndedThread()
        {
            int toChild[2], fromChild[2];

            if (::pipe (toChild) != 0 || ::pipe (fromChild) != 0)
                return;

            pid = ::fork();

            if (pid == 0)
            {
                ::close (toChild[1]);
                ::close (fromChild[0]);
                std::thread (burnProcessorTime, burnedMs).join();
                const char ended = 1;
                char ignored = 0;

                if (::write (fromChild[1], &ended, 1) != 1)
                    ::_exit (1);

                [[maybe_unused]] const auto r = ::read (toChild[0], &ignored, 1); // until the parent closes its end
                ::_exit (0);
            }

            ::close (toChild[0]);
            ::close (fromChild[1]);
            release = toChild[1];
            char byte = 0;
            threadEnded = pid > 0 && ::read (fromChild[0], &byte, 1) == 1;
            ::close (fromChild[0]);
        }

        ~ProcessWithAnEndedThread()
        {
            end();
        }

        /** Lets it exit, and reaps it. */
        void end()
        {
            if (release >= 0)
                ::close (std::exchange (release, -1));

            if (pid > 0)
                ::waitpid (std::exchange (pid, -1), nullptr, 0);
        }

        pid_t pid = -1;
        bool threadEnded = false;

    private:
        int release = -1;
    };
}

TEST (BenchProcessCpuTime, CountsAThreadOfThisProcessThatHasEnded)
{
    const auto before = processCpuSecondsOf ((int) ::getpid());
    std::thread (burnProcessorTime, burnedMs).join();
    const auto after = processCpuSecondsOf ((int) ::getpid());

    EXPECT_GE ((after - before) * 1000.0, burnedMs);
}

TEST (BenchProcessCpuTime, CountsAThreadOfAnotherProcessThatHasEnded)
{
    ProcessWithAnEndedThread process;
    ASSERT_TRUE (process.threadEnded);

    // Only its waiting thread is left in /proc/<pid>/task: the time is the ended thread's.
    EXPECT_GE (processCpuSecondsOf ((int) process.pid) * 1000.0, burnedMs);
}

TEST (BenchProcessCpuTime, HasNoFigureOfAProcessThatHasGone)
{
    ProcessWithAnEndedThread process;
    ASSERT_TRUE (process.threadEnded);
    const auto pid = process.pid;
    process.end();

    EXPECT_TRUE (std::isnan (processCpuSecondsOf ((int) pid)));
}
