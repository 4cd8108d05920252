#pragma once

#include "device_server/usb/uac/UacUnitControlId.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace UacLib
{
    /** The per-device 5 ms tick: each tick reads the device's change queue and delivers what it read,
        then, on the first and every second tick, calls the listeners (clock entities, the meter server).
        Handlers and listeners run on the message thread, in that order.

        The ticks themselves run on a thread of their own on a fixed 5 ms schedule (200 a second). That
        thread reads the change queue (setChangeQueue) and wakes the message thread only when a record
        arrived or a listener has work due (Listener::getCallsUntilDue); the listener calls of the ticks
        in between are made then, in order. A listener that reads its device on the timer's thread
        (Listener::pollsOnTimerThread, e.g. a clock) is polled there on every second tick and called on
        the message thread only after a poll that found a change, in its place among the listeners.
        An idle device therefore costs the message thread nothing between meter sends. A poll callback
        (setPollCallback) runs on the message thread on every tick. timerCallback calls every listener.
    */
    class PollingTimer : private juce::AsyncUpdater
    {
    public:
        static constexpr int intervalMs = 5;

        class Listener
        {
        public:
            /** Leaves the timer it is still on, so the timer never holds a listener that is gone. */
            virtual ~Listener();
            virtual void pollingTimerCallback() = 0;

            /** What getCallsUntilDue returns while the listener has nothing to do: the timer then wakes
                the message thread for it no more until dueChanged says otherwise.
            */
            static constexpr int notDue = std::numeric_limits<int>::max();

            /** How many calls from now the next one that does something is (1: the next call), or
                notDue. The timer may save the message thread the calls before it and make them later
                in a row.
            */
            virtual int getCallsUntilDue() const { return 1; }

            /** True for a listener whose reads are safe on the timer's thread: the timer then calls
                pollOnTimerThread there and pollingTimerCallback only when that asked for it.
            */
            virtual bool pollsOnTimerThread() const { return false; }

            /** Reads on the timer's thread and hands what it read over to the next message-thread call;
                returns whether that call is needed.
            */
            virtual bool pollOnTimerThread() { return false; }

        protected:
            /** Tells the timer that getCallsUntilDue has changed other than by a call (e.g. a listener
                that was not due has work again). Message thread.
            */
            void dueChanged()
            {
                if (timer != nullptr)
                    timer->listenerDueChanged();
            }

        private:
            friend class PollingTimer;
            PollingTimer* timer = nullptr;
        };

        using QueueReader = std::function<std::optional<UacUnitControlId>()>;
        using RecordHandler = std::function<void (UacUnitControlId)>;

        PollingTimer() = default;
        ~PollingTimer() override;

        void start();
        void stop();

        /** Appends the listener unless present; the first listener (re)starts an enabled timer. */
        void addListener (Listener* listener);

        /** Safe from inside a listener call. */
        void removeListener (Listener* listener);

        /** A listener's getCallsUntilDue changed (Listener::dueChanged). */
        void listenerDueChanged()                   { updateDueTick(); }

        /** Called on the message thread on every tick. */
        void setPollCallback (std::function<void()> callback);

        /** The reader runs on the timer's thread, once a tick, and must be safe there; each record it
            returns goes to the handler on the message thread. Set before start.
        */
        void setChangeQueue (QueueReader reader, RecordHandler handler);

        bool isEnabled() const noexcept             { return enabled; }
        bool isTimerRunning() const noexcept        { return thread.joinable(); }
        int getTimerInterval() const noexcept       { return isTimerRunning() ? intervalMs : 0; }

        /** Ticks handled on the message thread so far. */
        uint32_t getTickCount() const noexcept      { return tickCount; }

        /** Ticks the timer's thread has made so far. */
        uint32_t getThreadTickCount() const noexcept { return threadTicks.load(); }

        /** How often the timer's thread has woken the message thread. */
        uint32_t getWakeCount() const noexcept      { return wakeCount; }

        /** One tick on the calling (message) thread: the poll callback, the change queue, the listeners. */
        void timerCallback();

    private:
        void startThread();
        void stopThread();
        void run();
        void handleAsyncUpdate() override;
        void deliverRecords();
        void tick (bool everyListener);
        bool pollOnThread();
        void takeThreadCalls();
        void updateDueTick();

        std::vector<Listener*> listeners;
        bool enabled = true;
        bool callingListeners = false;
        uint32_t tickCount = 0;
        std::function<void()> pollCallback;
        QueueReader queueReader;
        RecordHandler recordHandler;

        std::thread thread;
        std::mutex lock;
        std::atomic<bool> stopping { false };
        std::vector<UacUnitControlId> records;          // guarded by lock
        std::atomic<uint32_t> threadTicks { 0 }, dueTick { 0 };
        std::atomic<bool> everyTick { false };
        uint32_t handledThreadTicks = 0, wakeCount = 0;  // message thread

        // Listeners polled on the timer's thread; callDue is set by a poll that asked for a call.
        struct ThreadPoller { Listener* listener; bool callDue; };
        std::mutex pollLock;
        std::vector<ThreadPoller> pollers;              // guarded by pollLock
        std::vector<Listener*> threadCalls;             // message thread: called on the next listener tick

        JUCE_DECLARE_NON_COPYABLE (PollingTimer)
    };
}
