#pragma once

#include "shared/model/values/ValueModel.h"

namespace shared
{
    /** A table of allowed values (expected ascending, never sorted here) with optional names and units.

        names and displayUnits collect only the entries that have them, so the i-th name belongs to the
        i-th value only when every entry has a name: the index-based getters below check that and give
        a void var otherwise.
    */
    class LookupTableValueModel : public ValueModel
    {
    public:
        /** The highest entry not above the value; the first entry for a value below the table; void
            for an empty table.
        */
        juce::var constrain (const juce::var& value) const override;
        juce::Range<juce::var> getRange() const override;

        /** The number of entries (not entries - 1). */
        int getNumSteps() const override;

        /** The entry's name (or, without names, the constrained value's text), then " " and the
            entry's unit when it has one. decimals is not used.
        */
        juce::String getDisplayText (const juce::var& value, int decimals = -1) const override;

        int getNumEntries() const;

        /** The index of the entry the value constrains to; -1 for an empty table. */
        int indexOfValue (const juce::var& value) const;

        /** The entry at an index; void outside the table. */
        juce::var getValueAt (int index) const;

        /** The name at an index; void outside the table or when not every entry is named. */
        juce::var getNameAt (int index) const;

        /** The unit at an index; void outside the table or when not every entry has a unit. */
        juce::var getDisplayUnitAt (int index) const;

        juce::var values;
        juce::var names;
        juce::var displayUnits;
    };
}
