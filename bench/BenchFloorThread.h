#pragma once

// The floor the idle benchmarks compare a program with: what one wake-up costs on this machine.

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace tavra::bench
{
    /** A bare thread that wakes every 5 ms and does nothing else. */
    class FloorThread
    {
    public:
        FloorThread() : thread ([this] { run(); })
        {
            while (tid.load() == 0)
                std::this_thread::yield();
        }

        ~FloorThread()
        {
            stopping = true;
            thread.join();
        }

        int getTid() const noexcept     { return tid.load(); }

    private:
        void run()
        {
            tid = (int) ::syscall (SYS_gettid);
            auto next = std::chrono::steady_clock::now();

            while (! stopping)
            {
                next += std::chrono::milliseconds (5);
                std::this_thread::sleep_until (next);
            }
        }

        std::atomic<int> tid { 0 };
        std::atomic<bool> stopping { false };
        std::thread thread;
    };
}
