/*
 * Converts between values and slider positions by way of a table of amplifier codes built at
 * compile time. Both directions go through a whole step, so results are quantised.
 */
#include "control_app/widgets/HeadphoneTaper.h"

#include <cmath>

namespace
{
    constexpr std::array<int, HeadphoneTaper::numSteps + 1> makeCodes()
    {
        std::array<int, HeadphoneTaper::numSteps + 1> codes {};

        // Integer rounding: step 5 gives (205 + 5) / 10 = 21 for 20.5. The branches meet without a
        // gap, 205 at step 50 and 206 at step 51.
        for (int i = 0; i <= HeadphoneTaper::numSteps; ++i)
            codes[size_t (i)] = i <= 50 ? (41 * i + 5) / 10 : 155 + i;

        return codes;
    }

    constexpr auto codes = makeCodes();
    constexpr int fullCode = 255;

    double clampedUnit (double x) noexcept
    {
        // NaN is caught first because jlimit would let it through.
        return std::isnan (x) ? 0.0 : juce::jlimit (0.0, 1.0, x);
    }
}

HeadphoneTaper::HeadphoneTaper (double rangeStart, double rangeEnd) noexcept
    : start (rangeStart), end (rangeEnd)
{
}

int HeadphoneTaper::codeAt (int step) noexcept
{
    return codes[size_t (juce::jlimit (0, numSteps, step))];
}

double HeadphoneTaper::valueToPosition (double value) const noexcept
{
    if (isEmpty())
        return 0.0;

    // Scaled before dividing: (29 / 100) x 100 is 28.999..., which would put -71 dB of -100..0 on the
    // step of -72 and break the way back.
    const auto percent = (value - start) * numSteps / (end - start);
    const auto step = std::isnan (percent) ? 0 : (int) juce::jlimit (0.0, (double) numSteps, percent);
    // The float division matters: for codes from 128 up it never rounds below code / 255, so the
    // truncation in positionToValue returns the same code. Lower codes lie 4 or 5 apart, so
    // landing one short still finds the right step.
    return std::pow ((double) ((float) codeAt (step) / (float) fullCode), 4.0);
}

double HeadphoneTaper::positionToValue (double position) const noexcept
{
    // The code is the truncated product: truncating the root alone would leave only the two ends.
    const auto code = (int) (std::pow (clampedUnit (position), 0.25) * fullCode);

    // Position 0.5 gives code 214, first reached at step 59, so -100..0 yields -41.
    int step = 0;

    while (step < numSteps && codes[size_t (step)] < code)
        ++step;

    return isEmpty() ? start : start + (end - start) * step / numSteps;
}

juce::NormalisableRange<double> HeadphoneTaper::makeNormalisableRange() const
{
    // The lambdas capture nothing, so the range may outlive this object.
    return { start, end,
             [] (double s, double e, double position) { return HeadphoneTaper (s, e).positionToValue (position); },
             [] (double s, double e, double value) { return HeadphoneTaper (s, e).valueToPosition (value); } };
}
