#pragma once

// The load a benchmark puts beside what it measures: processes that only spin, started by the bench
// itself, so that a latency is judged by a load it knows (the load average lags a minute behind).

#include "bench/BenchSupport.h"

#include <csignal>
#include <cstdio>
#include <vector>

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavra::bench
{
    /** `count` processes that each keep one processor busy from their start to this object's end (and
        end with the bench, should it die first). Each is a process of its own rather than a thread, so
        that the bench's own processor time and wake-ups leave them out.
    */
    class CpuBurners
    {
    public:
        explicit CpuBurners (int count)
        {
            const auto parent = ::getpid();

            for (int i = 0; i < count; ++i)
            {
                const auto pid = ::fork();

                if (pid == 0)
                {
                    // Only calls that are safe after fork in a program with threads: no allocation, no lock.
                    ::prctl (PR_SET_PDEATHSIG, SIGKILL);

                    if (::getppid() != parent)
                        ::_exit (0);

                    volatile unsigned long spins = 0;

                    for (;;)
                        spins = spins + 1;
                }

                if (pid > 0)
                    pids.push_back (pid);
                else
                    std::perror ("CpuBurners: fork");
            }

            if (count > 0)
                std::printf ("beside %d processor burners of this run (processes that only spin) on %d processors\n", (int) pids.size(),
                             processorCount());
        }

        ~CpuBurners()
        {
            for (const auto pid : pids)
                ::kill (pid, SIGKILL);

            for (const auto pid : pids)
                ::waitpid (pid, nullptr, 0);
        }

        /** How many were started (fewer than asked only where fork failed, which it says). */
        int count() const noexcept   { return (int) pids.size(); }

        const std::vector<pid_t>& processIds() const noexcept   { return pids; }

    private:
        std::vector<pid_t> pids;

        CpuBurners (const CpuBurners&) = delete;
        CpuBurners& operator= (const CpuBurners&) = delete;
    };
}
