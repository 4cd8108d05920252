/*
 * Queues jobs and runs them on one worker thread. The mutex guards only the queue: run takes one
 * job out under the lock and calls it after the release, so a long job does not hold up addJob.
 */
#include "control_app/shell/BackgroundJobThread.h"

BackgroundJobThread::BackgroundJobThread (const juce::String& threadName)
    : juce::Thread (threadName)
{
}

BackgroundJobThread::~BackgroundJobThread()
{
    {
        const std::scoped_lock sl (lock);
        jobs.clear();
    }

    // A job is bounded work that cannot be interrupted: it is waited for, however long it takes.
    stopThread (-1);
}

void BackgroundJobThread::addJob (std::function<void()> job)
{
    {
        const std::scoped_lock sl (lock);
        jobs.push_back (std::move (job));
    }

    if (! isThreadRunning())
        startThread();

    // The signal is kept if the worker is not waiting yet, so a job added between its look at the
    // queue and its wait is not missed.
    notify();
}

void BackgroundJobThread::run()
{
    while (! threadShouldExit())
    {
        std::function<void()> job;

        {
            const std::scoped_lock sl (lock);

            if (! jobs.empty())
            {
                job = std::move (jobs.front());
                jobs.pop_front();
            }
        }

        if (job == nullptr)
        {
            wait (-1);
            continue;
        }

        job();
    }
}
