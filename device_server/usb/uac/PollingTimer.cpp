#include "device_server/usb/uac/PollingTimer.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace UacLib
{
    namespace
    {
        constexpr uint32_t never = std::numeric_limits<uint32_t>::max();
    }

    PollingTimer::Listener::~Listener()
    {
        if (timer != nullptr)
            timer->removeListener (this);
    }

    PollingTimer::~PollingTimer()
    {
        stopThread();

        // A listener that outlives the timer must not tell it anything any more.
        for (auto* listener : listeners)
            if (listener != nullptr && listener->timer == this)
                listener->timer = nullptr;
    }

    void PollingTimer::start()
    {
        enabled = true;
        startThread();
    }

    void PollingTimer::stop()
    {
        enabled = false;
        stopThread();

        // No listener call after a stop; records read stay for the next start.
        cancelPendingUpdate();
        handledThreadTicks = threadTicks.load();
        updateDueTick();
    }

    void PollingTimer::addListener (Listener* listener)
    {
        if (listener == nullptr || std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            return;

        listeners.push_back (listener);
        listener->timer = this;

        if (listener->pollsOnTimerThread())
        {
            const std::lock_guard guard (pollLock);
            pollers.push_back ({ listener, false });
        }

        updateDueTick();

        if (listeners.size() == 1 && enabled)
            startThread();
    }

    void PollingTimer::removeListener (Listener* listener)
    {
        if (listener != nullptr && listener->timer == this)
            listener->timer = nullptr;

        // During a tick, null the slot rather than erase it, so the tick keeps its place in the list.
        if (callingListeners)
            std::replace (listeners.begin(), listeners.end(), listener, static_cast<Listener*> (nullptr));
        else
            listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());

        {
            // Waits for a poll in progress: after this the timer's thread never calls the listener.
            const std::lock_guard guard (pollLock);
            pollers.erase (std::remove_if (pollers.begin(), pollers.end(), [listener] (const ThreadPoller& p) { return p.listener == listener; }),
                           pollers.end());
        }

        threadCalls.erase (std::remove (threadCalls.begin(), threadCalls.end(), listener), threadCalls.end());
        updateDueTick();
    }

    void PollingTimer::setPollCallback (std::function<void()> callback)
    {
        pollCallback = std::move (callback);
        everyTick = (bool) pollCallback;
    }

    void PollingTimer::setChangeQueue (QueueReader reader, RecordHandler handler)
    {
        // The thread calls the reader: it must not run while the reader changes.
        const auto wasRunning = isTimerRunning();
        stopThread();
        queueReader = std::move (reader);
        recordHandler = std::move (handler);

        if (wasRunning)
            startThread();
    }

    void PollingTimer::timerCallback()
    {
        if (queueReader)
            if (auto record = queueReader())
            {
                const std::lock_guard guard (lock);
                records.push_back (*record);
            }

        deliverRecords();
        tick (true);
        updateDueTick();
    }

    void PollingTimer::startThread()
    {
        if (thread.joinable())
            return;

        stopping = false;
        handledThreadTicks = threadTicks.load();
        updateDueTick();
        thread = std::thread ([this] { run(); });
    }

    void PollingTimer::stopThread()
    {
        if (! thread.joinable())
            return;

        stopping = true;
        thread.join();
    }

    void PollingTimer::run()
    {
        juce::Thread::setCurrentThreadName ("Polling Timer");

        using Clock = std::chrono::steady_clock;
        constexpr auto interval = std::chrono::milliseconds (intervalMs);
        auto next = Clock::now();

        // A plain sleep is the cheapest wake-up there is; stopping waits for at most one tick.
        while (! stopping)
        {
            // Deadlines on a fixed grid keep 200 ticks a second; after a stall the grid starts again
            // rather than catching up in a burst.
            next += interval;
            std::this_thread::sleep_until (next);

            if (stopping)
                return;

            if (const auto now = Clock::now(); now - next > 20 * interval)
                next = now;

            bool wake = everyTick;

            if (queueReader)
                if (auto record = queueReader())
                {
                    const std::lock_guard guard (lock);
                    records.push_back (*record);
                    wake = true;
                }

            const auto ticks = ++threadTicks;

            if (ticks >= dueTick)
                wake = true;

            if ((ticks & 1u) != 0 && pollOnThread())
                wake = true;

            if (wake)
                triggerAsyncUpdate();
        }
    }

    void PollingTimer::handleAsyncUpdate()
    {
        ++wakeCount;
        deliverRecords();
        takeThreadCalls();

        // The ticks since the last wake-up, up to the one that was due; a late wake-up drops the
        // rest, as a late timer would. A poll that asked for a call gets the next listener tick.
        const auto target = threadTicks.load();
        const auto due = dueTick.load();
        auto ticks = target - handledThreadTicks;

        if (! threadCalls.empty())
            ticks = std::max (ticks, ((tickCount + 1) & 1u) != 0 ? 1u : 2u);
        else if (! everyTick && due != never && due > handledThreadTicks)
            ticks = std::min (ticks, due - handledThreadTicks);
        else if (! everyTick && due == never)
            ticks = 0; // nobody is due: the calls of a long rest are not made up in a burst

        handledThreadTicks = target;

        for (uint32_t i = 0; i < ticks; ++i)
            tick (false);

        updateDueTick();
    }

    void PollingTimer::deliverRecords()
    {
        std::vector<UacUnitControlId> arrived;

        {
            const std::lock_guard guard (lock);
            arrived.swap (records);
        }

        for (const auto& record : arrived)
            if (recordHandler)
                recordHandler (record);
    }

    bool PollingTimer::pollOnThread()
    {
        const std::lock_guard guard (pollLock);
        bool callNeeded = false;

        for (auto& poller : pollers)
            if (poller.listener->pollOnTimerThread())
                callNeeded = poller.callDue = true;

        return callNeeded;
    }

    void PollingTimer::takeThreadCalls()
    {
        const std::lock_guard guard (pollLock);

        for (auto& poller : pollers)
            if (std::exchange (poller.callDue, false)
                 && std::find (threadCalls.begin(), threadCalls.end(), poller.listener) == threadCalls.end())
                threadCalls.push_back (poller.listener);
    }

    void PollingTimer::tick (bool everyListener)
    {
        if (pollCallback)
            pollCallback();

        if ((++tickCount & 1u) == 0)
            return;

        callingListeners = true;

        for (size_t i = 0; i < listeners.size(); ++i)
            if (auto* listener = listeners[i])
                if (everyListener || ! listener->pollsOnTimerThread()
                     || std::find (threadCalls.begin(), threadCalls.end(), listener) != threadCalls.end())
                    listener->pollingTimerCallback();

        callingListeners = false;
        threadCalls.clear();

        listeners.erase (std::remove (listeners.begin(), listeners.end(), nullptr), listeners.end());
    }

    void PollingTimer::updateDueTick()
    {
        if (listeners.empty())
        {
            dueTick = never;
            return;
        }

        int calls = std::numeric_limits<int>::max();

        // A listener polled on the timer's thread is due when its poll says so.
        for (auto* listener : listeners)
            if (listener != nullptr && ! listener->pollsOnTimerThread())
                calls = std::min (calls, std::max (1, listener->getCallsUntilDue()));

        if (calls == std::numeric_limits<int>::max())
        {
            dueTick = never;
            return;
        }

        // Listeners are called on odd tick counts.
        const uint32_t first = ((tickCount + 1) & 1u) != 0 ? 1 : 2;
        dueTick = handledThreadTicks + first + 2 * (uint32_t) (calls - 1);
    }
}
