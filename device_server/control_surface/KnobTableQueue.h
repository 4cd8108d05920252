#pragma once

#include "shared/network/dispatch/MessageThreadTimer.h"

#include <juce_events/juce_events.h>

#include <deque>

class ExPrimitiveKnob;

/** Loads the value tables of knobs too big to load with their binding from the message loop, a few
    milliseconds of entries a turn, in the order the knobs were bound: a device's node has dozens of pan
    knobs of tens of thousands of entries each, which would hold the message thread far too long in one
    go. A knob stays frozen from its binding until its whole table is in, so the surface never shows half
    a table. Message thread only.
*/
class KnobTableQueue : private maronel::network::MessageThreadTimer
{
public:
    static KnobTableQueue& getInstance();

    void add (ExPrimitiveKnob& knob);

    /** A knob that goes, or is bound again, before its table is in. */
    void remove (ExPrimitiveKnob& knob);

    bool isEmpty() const noexcept    { return knobs.empty(); }

    /** How long one turn of the message loop loads entries. */
    static constexpr double sliceMs = 3.0;

private:
    KnobTableQueue() = default;

    void timerCallback() override;

    std::deque<ExPrimitiveKnob*> knobs;
};
