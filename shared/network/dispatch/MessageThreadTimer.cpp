#include "shared/network/dispatch/MessageThreadTimer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace maronel::network
{
using Clock = std::chrono::steady_clock;

/** The one thread for every timer: it sleeps until the earliest due time, then posts one message that
    calls what is due.
*/
class MessageThreadTimer::Scheduler
{
public:
    static Scheduler& get()
    {
        static Scheduler scheduler;
        return scheduler;
    }

    ~Scheduler()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            stopping = true;
        }

        changed.notify_one();

        if (thread.joinable())
            thread.join();
    }

    void schedule (MessageThreadTimer* timer, int intervalMs)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            due[timer] = Clock::now() + std::chrono::milliseconds (intervalMs);

            if (! thread.joinable())
                thread = std::thread ([this] { run(); });
        }

        changed.notify_one();
    }

    void remove (MessageThreadTimer* timer)
    {
        const std::lock_guard<std::mutex> guard (lock);
        due.erase (timer);
    }

    std::optional<Clock::time_point> nextWake()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return earliestWhileLocked();
    }

private:
    Scheduler() = default;

    std::optional<Clock::time_point> earliestWhileLocked() const
    {
        // Nothing more until the posted message has called what was due.
        if (posted || due.empty())
            return std::nullopt;

        auto earliest = due.begin()->second;

        for (const auto& entry : due)
            earliest = std::min (earliest, entry.second);

        return earliest;
    }

    void run()
    {
        juce::Thread::setCurrentThreadName ("Timer deadlines");
        std::unique_lock<std::mutex> guard (lock);

        while (! stopping)
        {
            const auto earliest = earliestWhileLocked();

            if (! earliest.has_value())
            {
                changed.wait (guard);
                continue;
            }

            if (Clock::now() < *earliest)
            {
                changed.wait_until (guard, *earliest);
                continue;
            }

            posted = true;

            // No message loop (yet, or any more): try again when a timer changes.
            if (! juce::MessageManager::callAsync ([this] { callDue(); }))
            {
                posted = false;
                changed.wait (guard);
            }
        }
    }

    // Message thread: timers are started, stopped and destroyed only there, so one still listed
    // right before its call is alive.
    void callDue()
    {
        std::vector<MessageThreadTimer*> ready;
        const auto now = Clock::now();

        {
            const std::lock_guard<std::mutex> guard (lock);
            posted = false;

            for (const auto& [timer, time] : due)
                if (time <= now)
                    ready.push_back (timer);
        }

        changed.notify_one();

        for (auto* timer : ready)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                const auto entry = due.find (timer);

                if (entry == due.end() || entry->second > now)
                    continue;

                // From now, not from the missed time: a late message thread gets no burst of calls.
                entry->second = now + std::chrono::milliseconds (timer->intervalMs);
            }

            changed.notify_one();
            timer->timerCallback();
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    std::map<MessageThreadTimer*, Clock::time_point> due;
    bool posted = false, stopping = false;
    std::thread thread;
};

MessageThreadTimer::~MessageThreadTimer()
{
    stopTimer();
}

void MessageThreadTimer::startTimer (int newIntervalMs)
{
    intervalMs = std::max (1, newIntervalMs);
    Scheduler::get().schedule (this, intervalMs);
}

void MessageThreadTimer::stopTimer()
{
    if (intervalMs == 0)
        return;

    intervalMs = 0;
    Scheduler::get().remove (this);
}

std::optional<double> MessageThreadTimer::getTimeUntilNextWake()
{
    const auto next = Scheduler::get().nextWake();

    if (! next.has_value())
        return std::nullopt;

    return std::chrono::duration<double, std::milli> (*next - Clock::now()).count();
}
}
