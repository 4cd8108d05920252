/*
 * Keeps one slot per kind of notice and empties the slots in batches on the message thread. The
 * first post schedules a delivery; later ones only fill or replace slots until the batch is taken.
 * A delivery that comes too early starts the timer, which tries again. State shared between
 * threads sits behind one lock, and notices run outside it.
 */
#include "shared/network/dispatch/CoalescedNotices.h"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace maronel::network
{
    // Outlives the box while an asynchronous update is on its way to it.
    struct CoalescedNotices::Shared
    {
        Shared (CoalescedNotices& box, int numKinds, int minimumIntervalMs)
            : owner (&box), waiting ((size_t) juce::jmax (0, numKinds)), intervalMs (minimumIntervalMs) {}

        void deliver();

        std::mutex lock;
        std::condition_variable settled;
        CoalescedNotices* owner;        // null once closed
        std::vector<Notice> waiting;    // by kind; empty where none waits
        const int intervalMs;
        // scheduled stays true from the first post until the batch is taken, including any time
        // held by the timer; delivering covers the run of the notices themselves.
        bool scheduled = false, delivering = false, closed = false, deliveredBefore = false;
        double lastDeliveryMs = 0.0;
    };

    void CoalescedNotices::Shared::deliver()
    {
        // As long as waiting, so the swap leaves a full set of empty slots behind and kinds remain
        // valid indexes.
        std::vector<Notice> due (waiting.size());
        CoalescedNotices* holder = nullptr;
        int holdMs = 0;

        {
            const std::lock_guard<std::mutex> l (lock);

            if (closed || ! scheduled)
                return;

            const auto now = juce::Time::getMillisecondCounterHiRes();
            // With an interval of 50, a last delivery at 1000 and now at 1020.4, early is 29.6 and
            // the timer is set to 30 ms. An interval of 0 never holds anything back.
            const auto early = lastDeliveryMs + intervalMs - now;

            if (deliveredBefore && early > 0.0)
            {
                holder = owner;
                holdMs = juce::jmax (1, (int) std::ceil (early));
            }
            else
            {
                due.swap (waiting);
                scheduled = false;
                // Set under the same lock that clears scheduled, so a waiter cannot see both false
                // before the batch has run.
                delivering = true;
                deliveredBefore = true;
                lastDeliveryMs = now;
            }
        }

        // The box is closed and destroyed only on this thread, so it is still there.
        if (holder != nullptr)
        {
            holder->startTimer (holdMs);
            return;
        }

        // Runs without the lock, so a notice may itself post; that schedules a further delivery.
        for (auto& notice : due)
            if (notice != nullptr)
                notice();

        {
            const std::lock_guard<std::mutex> l (lock);
            delivering = false;
        }

        settled.notify_all();
    }

    CoalescedNotices::CoalescedNotices (int numKinds, int minimumIntervalMs)
        : shared (std::make_shared<Shared> (*this, numKinds, minimumIntervalMs))
    {
    }

    CoalescedNotices::~CoalescedNotices()
    {
        close();
    }

    void CoalescedNotices::post (int kind, Notice notice)
    {
        // Receives the displaced notice, so that it is destroyed after the lock is released.
        Notice replaced;
        bool schedule = false;

        {
            const std::lock_guard<std::mutex> l (shared->lock);

            if (shared->closed || ! juce::isPositiveAndBelow (kind, (int) shared->waiting.size()))
                return;

            replaced = std::exchange (shared->waiting[(size_t) kind], std::move (notice));
            schedule = ! std::exchange (shared->scheduled, true);
        }

        if (! schedule)
            return;

        // The weak pointer turns a late call into nothing once the box is gone; locking it keeps
        // the state alive during the delivery.
        const auto posted = juce::MessageManager::callAsync ([weak = std::weak_ptr<Shared> (shared)]
        {
            if (auto s = weak.lock())
                s->deliver();
        });

        if (! posted)
        {
            // No message loop: nothing would ever deliver what waits.
            std::vector<Notice> dropped (shared->waiting.size());

            {
                const std::lock_guard<std::mutex> l (shared->lock);
                dropped.swap (shared->waiting);
                shared->scheduled = false;
            }

            shared->settled.notify_all();
        }
    }

    bool CoalescedNotices::waitUntilDelivered (int timeoutMilliseconds)
    {
        // Deliveries run on the message thread: waiting there would wait for itself.
        jassert (! juce::MessageManager::existsAndIsCurrentThread());

        std::unique_lock<std::mutex> l (shared->lock);
        // Closing also satisfies the wait, so true does not prove that the notices ran. A negative
        // time-out counts as 0.
        return shared->settled.wait_for (l, std::chrono::milliseconds (juce::jmax (0, timeoutMilliseconds)),
                                         [this] { return shared->closed || (! shared->scheduled && ! shared->delivering); });
    }

    void CoalescedNotices::close()
    {
        // Holds the dropped notices until the lock is released; their destructors may run
        // arbitrary code.
        std::vector<Notice> dropped (shared->waiting.size());

        {
            const std::lock_guard<std::mutex> l (shared->lock);
            shared->closed = true;
            shared->owner = nullptr;
            dropped.swap (shared->waiting);
        }

        stopTimer();
        shared->settled.notify_all();
    }

    void CoalescedNotices::timerCallback()
    {
        // Stopping has to come first: deliver() may start the timer again, and a later stop would
        // cancel that hold.
        stopTimer();
        shared->deliver();
    }
}
