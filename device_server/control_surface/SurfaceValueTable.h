#pragma once

#include "device_server/control_surface/SurfaceLibrary.h"

#include "shared/model/values/ValueModel.h"

#include <cstdint>

/** The table of values and texts a fader slider or a knob shows: entries spread over the value model's
    range by its step and skew, each with the library's text for it, rounded to whole numbers for a whole
    step, "k" for thousands, "+" above zero on a range that goes below it, and the model's unit.
*/
class SurfaceValueTable
{
public:
    struct Layout
    {
        double min = 0.0, max = 0.0, step = 0.0, skew = 1.0;
        juce::String unit;
    };

    /** The range, step, skew and unit of a value model. */
    static Layout fromModel (const shared::ValueModel& model);

    /** The number of entries: the steps of the range plus one. A range that is empty (or not a number)
        has one entry; a step that is not positive, or more entries than 16 bits count, gives the most
        entries 16 bits count, the step widened to fit.
    */
    static uint16_t countEntries (const Layout& layout);

    /** Decimals the texts keep: -1 (whole numbers) for a whole step, else 2; the step taken is the one
        the entries are really spread by when it had to be widened.
    */
    static int decimalsFor (const Layout& layout);

    /** Loads the table into the primitive (a knob is frozen and reset first, refreshed and thawed after;
        a slider's first entry reads "∞").
    */
    static void load (EuHandle primitive, const Layout& layout, bool isKnob);

    static constexpr uint16_t maxEntries = 65535;
};
