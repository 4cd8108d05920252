#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace UacLib
{
    /** The per-device 5 ms tick: reads the change queue through the poll callback on every tick and
        calls its listeners (clock entities, the meter server) on every second tick, starting with the first.
        Runs on the message thread.
    */
    class PollingTimer : public juce::Timer
    {
    public:
        static constexpr int intervalMs = 5;

        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void pollingTimerCallback() = 0;
        };

        PollingTimer() = default;
        ~PollingTimer() override;

        void start();
        void stop();

        /** Appends the listener unless present; the first listener (re)starts an enabled timer. */
        void addListener (Listener* listener);

        /** Safe from inside a listener call. */
        void removeListener (Listener* listener);

        void setPollCallback (std::function<void()> callback);

        bool isEnabled() const noexcept { return enabled; }
        uint32_t getTickCount() const noexcept { return tickCount; }

        void timerCallback() override;

    private:
        std::vector<Listener*> listeners;
        bool enabled = true;
        bool callingListeners = false;
        uint32_t tickCount = 0;
        std::function<void()> pollCallback;

        JUCE_DECLARE_NON_COPYABLE (PollingTimer)
    };
}
