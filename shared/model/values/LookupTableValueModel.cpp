/*
 * Maps values to the entries of a table and to their names and units. Nearly everything goes
 * through indexOfValue, a binary search that needs the values in ascending order, as isBelow
 * compares them. Names and units are optional lists matched to the values by position. A list that
 * is not an array counts as empty.
 */
#include "shared/model/values/LookupTableValueModel.h"

namespace shared
{
    namespace
    {
        const juce::Array<juce::var>* entriesOf (const juce::var& list)
        {
            return list.getArray();
        }

        int sizeOf (const juce::var& list)
        {
            const auto* array = list.getArray();
            return array != nullptr ? array->size() : 0;
        }

        /** The entry at index when the list runs parallel to the values; void otherwise. */
        juce::var parallelEntry (const juce::var& list, const juce::var& values, int index)
        {
            // A list of another length is ignored whole, since its positions can't be relied on:
            // with 3 values and 2 names, no entry has a name. The index check also ensures that
            // the array exists before it is dereferenced.
            if (sizeOf (list) != sizeOf (values) || ! juce::isPositiveAndBelow (index, sizeOf (list)))
                return {};

            return entriesOf (list)->getReference (index);
        }
    }

    // Rounds down rather than to the nearest entry: with 0, 10, 20, the value 15 ends the search
    // at low = 2 and gives index 1. A value below the first entry gives 0, one past the end the
    // last index, and among equal entries the last wins. Only an empty table gives -1.
    int LookupTableValueModel::indexOfValue (const juce::var& value) const
    {
        const auto* entries = entriesOf (values);

        if (entries == nullptr || entries->isEmpty())
            return -1;

        // The first entry above the value; the one before it is the answer.
        int low = 0, high = entries->size();

        while (low < high)
        {
            const auto mid = low + (high - low) / 2;

            if (isBelow (value, entries->getReference (mid)))
                high = mid;
            else
                low = mid + 1;
        }

        return juce::jmax (0, low - 1);
    }

    juce::var LookupTableValueModel::constrain (const juce::var& value) const
    {
        const auto index = indexOfValue (value);
        return index < 0 ? juce::var() : entriesOf (values)->getReference (index);
    }

    juce::Range<juce::var> LookupTableValueModel::getRange() const
    {
        const auto* entries = entriesOf (values);

        if (entries == nullptr || entries->isEmpty())
            return { juce::var(), juce::var() };

        // The ends are the lowest and highest values only because the table is ascending.
        return { entries->getFirst(), entries->getLast() };
    }

    int LookupTableValueModel::getNumSteps() const  { return getNumEntries(); }
    int LookupTableValueModel::getNumEntries() const { return sizeOf (values); }

    juce::var LookupTableValueModel::getValueAt (int index) const
    {
        return juce::isPositiveAndBelow (index, getNumEntries()) ? entriesOf (values)->getReference (index) : juce::var();
    }

    juce::var LookupTableValueModel::getNameAt (int index) const
    {
        return parallelEntry (names, values, index);
    }

    juce::var LookupTableValueModel::getDisplayUnitAt (int index) const
    {
        return parallelEntry (displayUnits, values, index);
    }

    juce::String LookupTableValueModel::getDisplayText (const juce::var& value, int) const
    {
        const auto index = indexOfValue (value);

        if (index < 0)
            return value.toString();

        const auto name = getNameAt (index);
        // Without a name the text shows the table's entry, not the value passed in, so 15 in the
        // table 0, 10, 20 reads "10".
        const auto text = name.isVoid() ? getValueAt (index).toString() : name.toString();
        const auto unit = getDisplayUnitAt (index).toString();

        return unit.isEmpty() ? text : text + " " + unit;
    }
}
