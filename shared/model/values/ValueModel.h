#pragma once

#include <juce_core/juce_core.h>

namespace shared
{
    /** Describes what values one kind of parameter may take: its limits or table, its step, its default,
        its slider skew and its display unit.

        Models are built from "vm" description trees (see ValueModelService) and are held through
        std::shared_ptr only; a widget or parameter model may keep one after its service was cleared.
        Message thread only.

        Values are juce::var. Comparisons follow one rule everywhere: two Strings compare as text; other
        comparable values (void, numbers, bools, Strings) compare as doubles, void counting as 0; arrays,
        objects and binary data never compare (nothing is below them and they are below nothing).
    */
    class ValueModel
    {
    public:
        virtual ~ValueModel() = default;

        /** The nearest allowed value. */
        virtual juce::var constrain (const juce::var& value) const = 0;

        /** The lowest and highest allowed values; the end is never below the start. */
        virtual juce::Range<juce::var> getRange() const = 0;

        /** Skew of the slider mapping (1.0 = linear). */
        virtual double getSkew() const;

        /** Number of steps of the model; 0 for a continuous range (see RangeValueModel). */
        virtual int getNumSteps() const = 0;

        /** The step size, or a void var when the model has none. */
        virtual juce::var getInterval() const;

        /** The default value, or a void var when the model has none. */
        virtual juce::var getDefaultValue() const;

        /** The text a user sees for a value, with its unit after one space when there is one.
            decimals < 0 picks the decimals from the model (see the subclasses).
        */
        virtual juce::String getDisplayText (const juce::var& value, int decimals = -1) const;

        /** The value's position on a slider, 0..1, with the model's range and skew. */
        double valueToProportion (double value) const;

        /** The value at a slider position 0..1 (clamped), with the model's range and skew, constrained. */
        double proportionToValue (double proportion) const;

        /** True for NaN and infinities held in a var; such values are never written to a parameter. */
        static bool isNonFiniteNumber (const juce::var& value);

        /** The comparison rule described above. */
        static bool canCompare (const juce::var& a, const juce::var& b);
        static bool isBelow (const juce::var& a, const juce::var& b);

        /** The "valType" of the description, not interpreted here (see ValueTypeNames.h). */
        juce::var valType;

        /** The model's id: -1 until it is registered or its description carries "vmId". */
        int vmId = -1;
    };

    using ValueModelPtr = std::shared_ptr<ValueModel>;
}
