#pragma once

#include "shared/model/values/ValueModel.h"

namespace shared
{
    /** A numeric range (min, max, optional step and skew) or, for text parameters, a maximum length and
        an optional set of valid characters.

        rangeData is positional, as the description's "key" child is read:
        [min, max, defaultValue, then "interval", "skew", "validChars" each only when given]. So a
        description with "skew" but no "interval" has its skew read as the interval, and a text model
        without interval or skew has its valid characters at position 3. Clients read rangeData the same
        way, so this layout must not change.

        A model without a positive interval is continuous: constrain does not snap it. getNumSteps counts
        steps of 1 when the model has no interval at all, and reports 0 when its interval is 0 or
        negative (never dividing by it).
    */
    class RangeValueModel : public ValueModel
    {
    public:
        juce::var constrain (const juce::var& value) const override;
        juce::Range<juce::var> getRange() const override;
        /** Position 4 of rangeData; 1.0 without one, and for a skew that is not a positive number. */
        double getSkew() const override;
        int getNumSteps() const override;
        juce::var getInterval() const override;
        juce::var getDefaultValue() const override;

        /** Numbers: the value with `decimals` decimals (when < 0: as many as the interval has, at most 6,
            or without an interval none for a whole value and 2 otherwise), then " " and the unit when
            there is one ("-12.5 dB"). Texts: the text itself, with no unit.
        */
        juce::String getDisplayText (const juce::var& value, int decimals = -1) const override;

        /** True when values are not snapped (no positive interval). */
        bool isContinuous() const;

        juce::var displayUnit;
        juce::var rangeData;
    };

    /** The unit a model's values are shown with ("dB"): a range model's text unit, else none. */
    inline juce::String getDisplayUnit (const ValueModel* model)
    {
        if (const auto* range = dynamic_cast<const RangeValueModel*> (model))
            return range->displayUnit.isString() ? range->displayUnit.toString() : juce::String();

        return {};
    }
}
