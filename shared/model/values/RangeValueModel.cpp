/*
 * Limits, snaps and formats values by a range held as an array var: minimum, maximum, default,
 * interval and skew, in that order. Text and numbers take separate paths: text is cut and
 * filtered, numbers are snapped to the interval and then limited. Elements are read through
 * bounds-checked helpers, so a short or absent array leads to fallbacks. The interval also drives
 * the step count and the decimals shown.
 */
#include "shared/model/values/RangeValueModel.h"

#include <cmath>
#include <limits>

namespace shared
{
    namespace
    {
        constexpr int minIndex = 0, maxIndex = 1, defaultIndex = 2, intervalIndex = 3, skewIndex = 4;

        // A missing element gives a reference to a static void var, so callers can bind the result
        // to a reference without it dangling.
        const juce::var& elementAt (const juce::var& data, int index)
        {
            static const juce::var none;
            const auto* array = data.getArray();
            return array != nullptr && juce::isPositiveAndBelow (index, array->size()) ? array->getReference (index) : none;
        }

        int sizeOf (const juce::var& data)
        {
            const auto* array = data.getArray();
            return array != nullptr ? array->size() : 0;
        }

        // Gives 0 for a missing, negative or non-finite interval, which callers read as "no step".
        double positiveIntervalOf (const juce::var& interval)
        {
            const auto step = (double) interval;
            return std::isfinite (step) && step > 0.0 ? step : 0.0;
        }

        // Multiplies the step by 10 until it is whole within a relative tolerance, at most 6
        // times: 0.25 becomes 2.5, then 25, so 2 decimals.
        int decimalsOf (double step)
        {
            int decimals = 0;

            for (double scaled = step; decimals < 6; ++decimals, scaled *= 10.0)
                if (std::abs (scaled - std::round (scaled)) < 1.0e-9 * std::max (1.0, std::abs (scaled)))
                    break;

            return decimals;
        }

        // Halves go to the even neighbour: 2.5 gives 2 * round (1.25) = 2, and 3.5 gives 2 * round
        // (1.75) = 4. Limiting before the cast keeps the conversion in int's range and turns
        // negative counts into 0.
        int roundHalfToEven (double x)
        {
            auto rounded = std::round (x);

            if (std::abs (x - std::trunc (x)) == 0.5)
                rounded = 2.0 * std::round (x / 2.0);

            return (int) juce::jlimit (0.0, (double) std::numeric_limits<int>::max(), rounded);
        }
    }

    juce::var RangeValueModel::constrain (const juce::var& value) const
    {
        if (sizeOf (rangeData) < 2)
            return value;

        const auto& min = elementAt (rangeData, minIndex);
        const auto& max = elementAt (rangeData, maxIndex);

        if (value.isString())
        {
            auto text = value.toString();

            // Only a whole-number maximum is a length: the limits of a numeric range (-128.0 .. 0.0)
            // say nothing about how long a text may be.
            if (max.isInt() || max.isInt64())
            {
                // Limited as a 64-bit number before narrowing; a negative maximum becomes 0 and
                // empties the text.
                const auto limit = (int) juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<int>::max(), (juce::int64) max);

                if (text.length() > limit)
                    text = text.substring (0, limit);
            }

            // Filtering follows the cut, so the result can be shorter than the limit: with limit 3
            // and digits allowed, "a1234" becomes "a12", then "12".
            if (const auto& validChars = elementAt (rangeData, intervalIndex); validChars.isString())
                text = text.retainCharacters (validChars.toString());

            return text;
        }

        if (! canCompare (value, value))
            return value;

        juce::var result = value;

        if (sizeOf (rangeData) > intervalIndex)
        {
            if (const auto step = positiveIntervalOf (elementAt (rangeData, intervalIndex)); step > 0.0)
            {
                const auto start = (double) min;
                // Steps count from the minimum, not from zero, and halves go up: with minimum 1
                // and step 2, the value 4 gives floor (1.5 + 0.5) = 2 steps, so 5.
                result = start + std::floor (((double) value - start) / step + 0.5) * step;
            }
        }

        // Limits come after snapping, because a snapped value can pass the maximum: in 0 to 10
        // with step 4, the value 10 snaps to 12 and returns to 10.
        if (isBelow (result, min))
            return min;

        if (isBelow (max, result))
            return max;

        return result;
    }

    juce::Range<juce::var> RangeValueModel::getRange() const
    {
        if (sizeOf (rangeData) < 2)
            return { juce::var(), juce::var() };

        return { elementAt (rangeData, minIndex), elementAt (rangeData, maxIndex) };
    }

    double RangeValueModel::getSkew() const
    {
        if (sizeOf (rangeData) <= skewIndex)
            return 1.0;

        const auto skew = (double) elementAt (rangeData, skewIndex);
        return std::isfinite (skew) && skew > 0.0 ? skew : 1.0;
    }

    int RangeValueModel::getNumSteps() const
    {
        const auto interval = getInterval();
        // A missing interval counts as a step of 1, while one that is present but not positive
        // gives 0 steps. For 0 to 10 with step 4, 2.5 rounds to 2.
        const auto step = interval.isVoid() ? 1.0 : positiveIntervalOf (interval);

        if (step <= 0.0)
            return 0;

        const auto steps = ((double) elementAt (rangeData, maxIndex) - (double) elementAt (rangeData, minIndex)) / step;
        return std::isfinite (steps) ? roundHalfToEven (steps) : 0;
    }

    juce::var RangeValueModel::getInterval() const
    {
        return sizeOf (rangeData) > intervalIndex ? elementAt (rangeData, intervalIndex) : juce::var();
    }

    juce::var RangeValueModel::getDefaultValue() const
    {
        return sizeOf (rangeData) > defaultIndex ? elementAt (rangeData, defaultIndex) : juce::var();
    }

    bool RangeValueModel::isContinuous() const
    {
        return positiveIntervalOf (getInterval()) <= 0.0;
    }

    juce::String RangeValueModel::getDisplayText (const juce::var& value, int decimals) const
    {
        if (value.isString())
            return value.toString();

        const auto number = (double) value;

        if (! std::isfinite (number))
            return value.toString();

        if (decimals < 0)
        {
            if (const auto step = positiveIntervalOf (getInterval()); step > 0.0)
                decimals = decimalsOf (step);
            else
                decimals = number == std::round (number) ? 0 : 2;
        }

        decimals = juce::jmin (decimals, 15);
        const auto scale = std::pow (10.0, decimals);
        // Rounding first sends halves away from zero, so 2.5 without decimals shows as 3. It also
        // turns -0.04 at one decimal into a negative zero, which the next check replaces.
        auto rounded = std::round (number * scale) / scale;

        if (rounded == 0.0)
            rounded = 0.0; // no "-0"

        auto text = juce::String::formatted ("%.*f", decimals, rounded);
        const auto unit = displayUnit.toString();

        return unit.isEmpty() ? text : text + " " + unit;
    }
}
