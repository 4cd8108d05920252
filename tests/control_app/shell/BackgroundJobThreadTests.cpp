/*
 * Runs jobs on a real worker thread and checks their order, their thread, idle sleep and shutdown.
 * Jobs write into a locked record, which the test thread polls until the expected number has
 * arrived. Sleep is measured from outside, by the kernel's switch counter for the worker's thread
 * id.
 */
#include "control_app/shell/BackgroundJobThread.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    int currentThreadId()
    {
        // The kernel's id for the thread, the number that names its directory under
        // /proc/self/task.
        return (int) ::syscall (SYS_gettid);
    }

    /** How often the thread has gone to sleep by itself and been woken. */
    long wakeUpsOf (int threadId)
    {
        juce::StringArray lines;
        lines.addLines (juce::File ("/proc/self/task/" + juce::String (threadId) + "/status").loadFileAsString());

        // The prefix is matched from the start of the line, so the nonvoluntary counter does not
        // match.
        for (const auto& line : lines)
            if (line.startsWith ("voluntary_ctxt_switches:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        return -1;
    }

    struct Record
    {
        void add (int job)
        {
            const std::scoped_lock sl (lock);
            jobs.push_back (job);
            threads.push_back (currentThreadId());
        }

        std::vector<int> getJobs()
        {
            const std::scoped_lock sl (lock);
            return jobs;
        }

        std::mutex lock;
        // Filled in pairs under one lock: once getJobs() shows a job, its thread id is there too.
        std::vector<int> jobs, threads;
    };
}

TEST (BackgroundJobThread, RunsTheJobsInTheOrderGivenOnOneThreadOfItsOwn)
{
    Record record;
    BackgroundJobThread worker ("Test jobs");

    // The number is captured by value, as the loop may have moved on when the job runs.
    for (int job = 1; job <= 5; ++job)
        worker.addJob ([&record, job] { record.add (job); });

    ASSERT_TRUE (tavra::test::waitUntil ([&] { return record.getJobs().size() == 5; }));
    EXPECT_EQ (record.getJobs(), (std::vector<int> { 1, 2, 3, 4, 5 }));
    EXPECT_NE (record.threads.front(), currentThreadId());
    EXPECT_EQ (std::count (record.threads.begin(), record.threads.end(), record.threads.front()), 5);
}

TEST (BackgroundJobThread, SleepsWithoutWakingUntilTheNextJob)
{
    Record record;
    BackgroundJobThread worker ("Test jobs");
    worker.addJob ([&record] { record.add (1); });
    ASSERT_TRUE (tavra::test::waitUntil ([&] { return record.getJobs().size() == 1; }));

    const auto threadId = record.threads.front();
    juce::Thread::sleep (50); // back to sleep after the job
    const auto asleep = wakeUpsOf (threadId);
    juce::Thread::sleep (1200);
    // A wait that timed out each second would have added at least one switch within the 1200 ms.
    EXPECT_EQ (wakeUpsOf (threadId) - asleep, 0);

    worker.addJob ([&record] { record.add (2); });
    EXPECT_TRUE (tavra::test::waitUntil ([&] { return record.getJobs().size() == 2; })) << "a job wakes it";
}

TEST (BackgroundJobThread, EndsAfterTheRunningJobAndDropsThoseNotStarted)
{
    Record record;
    std::atomic<bool> started { false }, release { false };
    std::thread releaser;

    {
        BackgroundJobThread worker ("Test jobs");
        worker.addJob ([&]
        {
            started = true;

            while (! release)
                juce::Thread::sleep (1);

            record.add (1);
        });
        worker.addJob ([&record] { record.add (2); });
        // Without this wait the worker could be destroyed before job 1 began, and job 1 would be
        // dropped like job 2.
        ASSERT_TRUE (tavra::test::waitUntil ([&] { return started.load(); }));

        // Lets the running job finish only once the worker is being destroyed.
        releaser = std::thread ([&] { juce::Thread::sleep (100); release = true; });
    }

    // A std::thread destroyed while still joinable ends the program.
    releaser.join();

    EXPECT_EQ (record.getJobs(), (std::vector<int> { 1 }));
}
