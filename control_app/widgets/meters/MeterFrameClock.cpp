/*
 * Steps its listeners from one timer, which starts with the first and stops with the last; only
 * addresses are kept, so a listener has to remove itself before it is destroyed.
 */
#include "control_app/widgets/meters/MeterFrameClock.h"

#include <algorithm>

MeterFrameClock::~MeterFrameClock()
{
    stopTimer();
}

void MeterFrameClock::addListener (Listener* listener)
{
    if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);

    if (! isTimerRunning())
        startTimerHz (framesPerSecond);
}

void MeterFrameClock::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());

    if (listeners.empty())
        stopTimer();
}

// Loops over a copy because a meter that settles leaves the list inside its own meterFrame().
void MeterFrameClock::timerCallback()
{
    // A meter removed during another's frame (its window closing) is skipped, not called.
    const auto frame = listeners;

    for (auto* listener : frame)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->meterFrame();
}
