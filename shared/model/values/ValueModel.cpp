/*
 * Holds the defaults that concrete models may override, and the arithmetic that models share:
 * mapping between values and slider positions, and ordering of vars. Both mappings take range and
 * skew from the virtual getters, so a subclass shapes them without overriding them. They undo each
 * other except where clamping or constrain changes the value.
 */
#include "shared/model/values/ValueModel.h"

#include <cmath>

namespace shared
{
    double ValueModel::getSkew() const                 { return 1.0; }
    juce::var ValueModel::getInterval() const          { return {}; }
    juce::var ValueModel::getDefaultValue() const      { return {}; }

    juce::String ValueModel::getDisplayText (const juce::var& value, int) const
    {
        return value.toString();
    }

    // Falls back to linear, because proportionToValue divides by the skew and a NaN would spread
    // into the result.
    static double usableSkew (double skew)
    {
        return std::isfinite (skew) && skew > 0.0 ? skew : 1.0;
    }

    double ValueModel::valueToProportion (double value) const
    {
        const auto range = getRange();
        const auto start = (double) range.getStart();
        const auto end = (double) range.getEnd();

        // The negated comparison also catches a NaN limit, which "end <= start" would let through.
        if (! (end > start) || std::isnan (value))
            return 0.0;

        // With range 0 to 100 and skew 0.5, value 25 gives 0.25 here and 0.5 after the power.
        auto proportion = juce::jlimit (0.0, 1.0, (value - start) / (end - start));
        const auto skew = usableSkew (getSkew());

        if (skew != 1.0 && proportion > 0.0)
            proportion = std::pow (proportion, skew);

        return proportion;
    }

    double ValueModel::proportionToValue (double proportion) const
    {
        const auto range = getRange();
        const auto start = (double) range.getStart();
        const auto end = (double) range.getEnd();

        // NaN is tested first because it passes through jlimit's comparisons unchanged.
        proportion = std::isnan (proportion) ? 0.0 : juce::jlimit (0.0, 1.0, proportion);
        const auto skew = usableSkew (getSkew());

        // Inverse of the power above: 0.5 with skew 0.5 gives 0.25 again. Zero is left out, as its
        // logarithm is infinite.
        if (skew != 1.0 && proportion > 0.0)
            proportion = std::exp (std::log (proportion) / skew);

        return (double) constrain (start + (end - start) * proportion);
    }

    bool ValueModel::isNonFiniteNumber (const juce::var& value)
    {
        return value.isDouble() && ! std::isfinite ((double) value);
    }

    static bool isComparable (const juce::var& v)
    {
        return v.isVoid() || v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isString();
    }

    bool ValueModel::canCompare (const juce::var& a, const juce::var& b)
    {
        return isComparable (a) && isComparable (b);
    }

    bool ValueModel::isBelow (const juce::var& a, const juce::var& b)
    {
        if (! canCompare (a, b))
            return false;

        // As texts "10" is below "9"; if either side is a number, 10 is above 9.
        if (a.isString() && b.isString())
            return a.toString().compare (b.toString()) < 0;

        return (double) a < (double) b;
    }
}
