#include "device_server/control_surface/KnobTableQueue.h"

#include "device_server/control_surface/ExPrimitiveKnob.h"

KnobTableQueue& KnobTableQueue::getInstance()
{
    static KnobTableQueue queue;
    return queue;
}

void KnobTableQueue::add (ExPrimitiveKnob& knob)
{
    knobs.push_back (&knob);

    // A timer rather than a chain of messages: between two slices the loop also serves what is not
    // a posted message.
    if (! isTimerRunning())
        startTimer (1);
}

void KnobTableQueue::remove (ExPrimitiveKnob& knob)
{
    std::erase (knobs, &knob);

    if (knobs.empty())
        stopTimer();
}

void KnobTableQueue::timerCallback()
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + sliceMs;

    while (! knobs.empty() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        if (! knobs.front()->loadTableUntil (deadline))
            return;

        knobs.pop_front();
    }

    if (knobs.empty())
        stopTimer();
}
