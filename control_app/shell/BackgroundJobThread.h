#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <mutex>

/** One thread that runs the jobs given to it, one after another in the order given. It is started by
    the first job and then sleeps until the next: a juce::ThreadPool's threads look for work twice a
    second for as long as they live, which an idle program should not pay for.

    Destruction drops the jobs not yet started and waits for the one running.
*/
class BackgroundJobThread : private juce::Thread
{
public:
    explicit BackgroundJobThread (const juce::String& threadName);
    ~BackgroundJobThread() override;

    /** Any thread. */
    void addJob (std::function<void()> job);

private:
    void run() override;

    std::mutex lock;
    std::deque<std::function<void()>> jobs;

    JUCE_DECLARE_NON_COPYABLE (BackgroundJobThread)
};
