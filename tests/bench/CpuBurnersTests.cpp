/*
 * Starts two burner processes, polls each one's processor time until it reaches 0.05 s, then
 * checks that neither process exists once the object that started them is gone.
 */
#include "bench/BenchCpuBurners.h"
#include "bench/BenchSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <csignal>
#include <vector>

namespace
{
    template <typename Condition>
    bool waitUntil (Condition&& holds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        while (! holds())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return true;
    }
}

// Each burner keeps a processor busy from its start, and none outlives the run that started it.
TEST (CpuBurners, EachKeepsAProcessorBusyAndEndsWithTheRun)
{
    std::vector<pid_t> started;

    {
        // The inner block ends the burners' lifetime before the last checks, so their ids are
        // copied to a vector outside it.
        const tavra::bench::CpuBurners burners (2);
        ASSERT_EQ (burners.count(), 2);
        started = burners.processIds();

        for (const auto pid : started)
            EXPECT_TRUE (waitUntil ([pid] { return tavra::bench::processCpuSecondsOf ((int) pid) >= 0.05; }))
                << "burner " << pid << " used " << tavra::bench::processCpuSecondsOf ((int) pid) << " s";
    }

    // Signal 0 delivers nothing and only asks whether the pid exists. An exited process not yet
    // reaped still exists, so ESRCH needs both.
    for (const auto pid : started)
        EXPECT_TRUE (::kill (pid, 0) != 0 && errno == ESRCH) << "burner " << pid << " is still there";

    EXPECT_EQ (tavra::bench::CpuBurners (0).count(), 0);
}
