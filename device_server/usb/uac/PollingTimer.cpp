#include "device_server/usb/uac/PollingTimer.h"

#include <algorithm>

namespace UacLib
{
    PollingTimer::~PollingTimer()
    {
        stopTimer();
    }

    void PollingTimer::start()
    {
        enabled = true;
        startTimer (intervalMs);
    }

    void PollingTimer::stop()
    {
        enabled = false;
        stopTimer();
    }

    void PollingTimer::addListener (Listener* listener)
    {
        if (listener == nullptr || std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            return;

        listeners.push_back (listener);

        if (listeners.size() == 1 && enabled)
            startTimer (intervalMs);
    }

    void PollingTimer::removeListener (Listener* listener)
    {
        // During a tick, null the slot rather than erase it, so the tick keeps its place in the list.
        if (callingListeners)
            std::replace (listeners.begin(), listeners.end(), listener, static_cast<Listener*> (nullptr));
        else
            listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
    }

    void PollingTimer::setPollCallback (std::function<void()> callback)
    {
        pollCallback = std::move (callback);
    }

    void PollingTimer::timerCallback()
    {
        if (pollCallback)
            pollCallback();

        if ((++tickCount & 1u) == 0)
            return;

        callingListeners = true;

        for (size_t i = 0; i < listeners.size(); ++i)
            if (auto* listener = listeners[i])
                listener->pollingTimerCallback();

        callingListeners = false;

        listeners.erase (std::remove (listeners.begin(), listeners.end(), nullptr), listeners.end());
    }
}
