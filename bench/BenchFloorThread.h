#pragma once

// The floor the idle benchmarks compare a program with: what one wake-up costs on this machine, and the
// same in a process of its own (the method's spread for another program).

#include <atomic>
#include <chrono>
#include <thread>

#include <csignal>
#include <ctime>

#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavra::bench
{
    /** A bare thread that wakes every 5 ms and does nothing else. */
    class FloorThread
    {
    public:
        using Clock = std::chrono::steady_clock;
        static constexpr auto interval = std::chrono::milliseconds (5);

        FloorThread() : FloorThread (Clock::now()) {}

        FloorThread (const FloorThread&) = delete;
        FloorThread& operator= (const FloorThread&) = delete;

        ~FloorThread()
        {
            stopping = true;
            thread.join();
        }

        int getTid() const noexcept                 { return tid.load(); }
        Clock::time_point getOrigin() const noexcept { return origin; }

    private:
        explicit FloorThread (Clock::time_point gridOrigin) : origin (gridOrigin), thread ([this] { run(); })
        {
            while (tid.load() == 0)
                std::this_thread::yield();
        }

        void run()
        {
            tid = (int) ::syscall (SYS_gettid);

            // The first deadline of its grid still to come.
            auto next = origin;

            while (next <= Clock::now())
                next += interval;

            while (! stopping)
            {
                std::this_thread::sleep_until (next);
                next += interval;
            }
        }

        const Clock::time_point origin;
        std::atomic<int> tid { 0 };
        std::atomic<bool> stopping { false };
        std::thread thread;
    };

    /** The floor's loop in a process of its own (forked from this one), on a grid half a period from the
        floor's: what the method measures for another program that wakes every 5 ms and does nothing
        else. A program is another process, so each of its wake-ups also switches address spaces, which a
        second thread beside the floor never does; and its grid falls anywhere against the floor's, where
        wake-ups that fall apart cost more than those that fall together (the processor is awake
        already). It ends with this process.
    */
    class FloorProcess
    {
    public:
        explicit FloorProcess (const FloorThread& floor)
        {
            const auto parent = ::getpid();
            const auto firstNs = std::chrono::duration_cast<std::chrono::nanoseconds> ((floor.getOrigin() + FloorThread::interval / 2).time_since_epoch()).count();
            const auto intervalNs = (long long) std::chrono::duration_cast<std::chrono::nanoseconds> (FloorThread::interval).count();
            pid = ::fork();

            if (pid == 0)
            {
                // Only what a forked child of a program with threads may call: sleeps, getppid, close.
                // The program's descriptors close here, so that a pipe or socket it closes is closed
                // for its peer too.
                if (::syscall (SYS_close_range, 3u, ~0u, 0u) != 0)
                    for (int fd = 3; fd < 4096; ++fd)
                        ::close (fd);

                timespec now {};
                ::clock_gettime (CLOCK_MONOTONIC, &now);
                auto next = (long long) firstNs;
                const auto nowNs = (long long) now.tv_sec * 1000000000LL + now.tv_nsec;

                while (next <= nowNs)
                    next += intervalNs;

                while (::getppid() == parent)
                {
                    const timespec deadline { (time_t) (next / 1000000000LL), (long) (next % 1000000000LL) };
                    ::clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
                    next += intervalNs;
                }

                ::_exit (0);
            }
        }

        ~FloorProcess()
        {
            if (pid > 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
        }

        FloorProcess (const FloorProcess&) = delete;
        FloorProcess& operator= (const FloorProcess&) = delete;

        /** Its process id (its one thread's id too); -1 when it could not be started. */
        int getPid() const noexcept     { return (int) pid; }

    private:
        pid_t pid = -1;
    };
}
