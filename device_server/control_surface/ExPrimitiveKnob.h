#pragma once

#include "device_server/control_surface/SurfaceValueTable.h"
#include "device_server/control_surface/ValuePrimitive.h"

/** A rotary knob bound to a parameter, with its value table from the parameter's value model: frozen
    and reset, the table loaded, refreshed and thawed. A small table loads with the binding; a larger one
    (a pan's tens of thousands of entries) is queued (KnobTableQueue) and loaded over several turns of
    the message loop while the knob stays frozen, and once it is in the knob is shown its parameter's
    value again.
*/
class ExPrimitiveKnob : public ValuePrimitive<float>
{
public:
    ExPrimitiveKnob (ExProcessor* processor, EuHandle control, PrimitiveQuery query, int index);
    ~ExPrimitiveKnob() override;

    void configurePrimitive() override;

    /** The ring the knob shows its position with. */
    void setRingMode (int mode);

    /** Loads queued table entries until the time (juce::Time::getMillisecondCounterHiRes) is reached, at
        least one run of them; true once the table is in (or there is no primitive left to load into).
    */
    bool loadTableUntil (double deadlineMs);

    /** The most entries a table may have to be loaded with the binding, as a slider's is: well under a
        millisecond of library calls (a level's or a send's table, not a pan's).
    */
    static constexpr int entriesLoadedAtBinding = 2048;

private:
    /** Drops a table still queued; true when there was one (the knob is still frozen from it). */
    bool cancelTableLoad();

    /** Loads entries from where the table stands until the time; true when all are in. */
    bool loadEntriesUntil (EuHandle primitive, double deadlineMs);

    std::shared_ptr<SurfaceValueTable> table;
    int nextEntry = 0;
    bool initialised = false, queued = false;
};
