/*
 * Binds a knob to its parameter's value table and loads that table at once or in slices.
 * configurePrimitive freezes and resets the primitive, then either loads the table itself or hands
 * the knob to KnobTableQueue, whose timer calls loadTableUntil until that returns true. Between
 * slices nextEntry and initialised keep the progress, and queued tells whether the queue still
 * holds this knob.
 */
#include "device_server/control_surface/ExPrimitiveKnob.h"

#include "device_server/control_surface/KnobTableQueue.h"

#include <limits>

namespace
{
    // Entries loaded between two looks at the clock.
    constexpr int entriesPerRun = 128;
}

ExPrimitiveKnob::ExPrimitiveKnob (ExProcessor* owner, EuHandle control, PrimitiveQuery query, int index)
    : ValuePrimitive<float> (owner, control, query, index, tavra::eucon::primitiveKnob, &tavra::platform::EuConLibrary::EuPrimitiveKnobConstructor)
{
}

ExPrimitiveKnob::~ExPrimitiveKnob()
{
    // The queue holds a plain pointer to the knob, so it has to be taken out before the knob goes.
    cancelTableLoad();
}

void ExPrimitiveKnob::configurePrimitive()
{
    // A knob whose last table was still queued is frozen already; it is not frozen a second time,
    // so one thaw still answers one freeze.
    auto stillFrozen = cancelTableLoad();

    configureWith ([this, &stillFrozen] (EuHandle primitive, const shared::ValueModel& model)
    {
        if (! stillFrozen)
            eucon().EuPrimitiveControlFreeze (primitive);

        // From here the new table's load does the thaw, so the check after configureWith must find
        // this false.
        stillFrozen = false;
        eucon().EuPrimitiveControlReset (primitive);
        table = SurfaceValueTable::forLayout (SurfaceValueTable::fromModel (model));
        nextEntry = 0;
        initialised = false;

        if (table->getCount() > entriesLoadedAtBinding)
        {
            queued = true;
            KnobTableQueue::getInstance().add (*this);
            return;
        }

        // With an infinite deadline the clock check never stops the load, so the whole table is in
        // before the thaw.
        loadEntriesUntil (primitive, std::numeric_limits<double>::infinity());
        eucon().EuPrimitiveControlRefresh (primitive);
        eucon().EuPrimitiveControlThaw (primitive);
    });

    // Bound again, to a parameter without a table, while the last one was queued: thawed without one.
    if (stillFrozen)
        if (auto* primitive = getPrimitive())
            eucon().EuPrimitiveControlThaw (primitive);
}

bool ExPrimitiveKnob::loadTableUntil (double deadlineMs)
{
    auto* primitive = getPrimitive();

    if (primitive == nullptr || table == nullptr)
    {
        // Returning true makes the queue drop the knob, so the flag is cleared to match.
        queued = false;
        return true;
    }

    if (! loadEntriesUntil (primitive, deadlineMs))
        return false;

    eucon().EuPrimitiveControlRefresh (primitive);
    eucon().EuPrimitiveControlThaw (primitive);
    queued = false;

    // Its value went to the surface before the table was in: shown again on the whole table. (A surface
    // cannot work the knob before this: it was frozen all along.)
    if (getParameter().hasProperty ("value"))
        setSurfaceValue (fromVar (getParameter().getProperty ("value")));

    return true;
}

bool ExPrimitiveKnob::loadEntriesUntil (EuHandle primitive, double deadlineMs)
{
    if (! initialised)
    {
        table->initialise (primitive);
        initialised = true;
    }

    while (nextEntry < table->getCount())
    {
        const auto end = std::min (nextEntry + entriesPerRun, table->getCount());
        table->loadEntries (primitive, nextEntry, end);
        nextEntry = end;

        // The clock is read only after a run, so a call that starts past its deadline still moves
        // on. A table of 300 entries goes in as runs ending at 128, 256 and 300, and the last
        // returns true however late it is.
        if (nextEntry < table->getCount() && juce::Time::getMillisecondCounterHiRes() >= deadlineMs)
            return false;
    }

    return true;
}

bool ExPrimitiveKnob::cancelTableLoad()
{
    if (! queued)
        return false;

    // Leaves the primitive frozen; the caller learns that from the result.
    KnobTableQueue::getInstance().remove (*this);
    queued = false;
    return true;
}

void ExPrimitiveKnob::setRingMode (int mode)
{
    if (auto* primitive = getPrimitive())
        eucon().EuPrimitiveKnobSetPositionRingModeV21 (primitive, mode);
}
