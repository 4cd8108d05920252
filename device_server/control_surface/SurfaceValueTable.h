#pragma once

#include "device_server/control_surface/SurfaceLibrary.h"

#include "shared/model/values/ValueModel.h"

#include <cstdint>
#include <memory>
#include <vector>

/** The table of values and texts a fader slider or a knob shows: entries spread over the value model's
    range by its step and skew, each with the library's text for it, rounded to whole numbers for a whole
    step, "k" for thousands, "+" above zero on a range that goes below it, and the model's unit.

    One table stands for every primitive of the same layout (a device has dozens of knobs on one pan
    range): each entry's text is made once, from the library's own text read back from the first
    primitive the entry is loaded into, and kept for the others. The primitives hold the table; it goes
    with the last of them. Message thread only.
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

    /** The table of the layout: the one a primitive already holds, else a new one. */
    static std::shared_ptr<SurfaceValueTable> forLayout (const Layout& layout);

    int getCount() const noexcept    { return (int) entries.size(); }

    /** Sizes the primitive's table ("EuPrimitiveControlInitializeV21"). */
    void initialise (EuHandle primitive) const;

    /** Loads the entries from `first` up to `end` into the primitive: value, then text. An entry whose
        text is not known yet gets it from this primitive's own text of the entry.
    */
    void loadEntries (EuHandle primitive, int first, int end);

    static constexpr uint16_t maxEntries = 65535;

private:
    struct Entry
    {
        float value = 0.0f;
        juce::String text;
        bool known = false;
    };

    explicit SurfaceValueTable (const Layout& layout);

    juce::String textFromLibrary (EuHandle primitive, int index) const;

    const Layout layout;
    const int decimals;
    std::vector<Entry> entries;
};
