#include "shared/model/filters/FilterCoefficients.h"

#include "shared/model/filters/FilterType.h"

#include <cmath>

namespace shared
{
    namespace
    {
        constexpr double fixedPointScale = 1073741824.0;   // 2^30

        juce::int32 toFixedPoint (double value) noexcept
        {
            const auto scaled = value * fixedPointScale;

            if (scaled > 2147483647.0)
                return 2147483647;

            if (scaled < -2147483648.0)
                return -2147483647 - 1;

            return static_cast<juce::int32> (scaled);   // truncates toward zero
        }

        SvfCoefficients makeSvf (double g, double k, double m0, double m1, double m2) noexcept
        {
            const double a1 = 1.0 / (1.0 + g * (g + k));
            const double a2 = g * a1;
            return { m0, m1, m2, a1, a2, g * a2 };
        }

        bool isFinite (const SvfCoefficients& c) noexcept
        {
            return std::isfinite (c.m0) && std::isfinite (c.m1) && std::isfinite (c.m2)
                && std::isfinite (c.a1) && std::isfinite (c.a2) && std::isfinite (c.a3);
        }

        /** The section's output is m0·x + m1·band-pass + m2·low-pass of the normalised prototype
            1 / (s² + k·s + 1) with s warped by g, so an analogue section (n2·s² + n1·s + n0) / (s² + k·s + 1)
            has m0 = n2, m1 = n1 − k·n2, m2 = n0 − n2. A first-order section (c1·s + c0) / (s + 1) is
            run as ((c1·s + c0)(s + 1)) / (s + 1)², i.e. with k = 2.
        */
        SvfCoefficients design (double fs, int type, double f, double gainDb, double q) noexcept
        {
            const double t = std::tan (juce::MathConstants<double>::pi * f / fs);
            const double k = 1.0 / q;
            const double A = std::pow (10.0, gainDb / 40.0);

            switch (static_cast<FilterType> (type))
            {
                case FilterType::lowPass1stOrder:      return makeSvf (t, 2.0, 0.0, 1.0, 1.0);
                case FilterType::lowPass2ndOrder:      return makeSvf (t, k, 0.0, 0.0, 1.0);
                case FilterType::highPass1stOrder:     return makeSvf (t, 2.0, 1.0, -1.0, -1.0);
                case FilterType::highPass2ndOrder:     return makeSvf (t, k, 1.0, -k, -1.0);

                // (s + A²) / (s + 1) with s scaled so that the pole sits at t / A, as the biquad puts it.
                case FilterType::lowShelf1stOrder:     return makeSvf (t / A, 2.0, 1.0, A * A - 1.0, A * A - 1.0);
                case FilterType::lowShelf2ndOrder:     return makeSvf (t / std::sqrt (A), k, 1.0, k * (A - 1.0), A * A - 1.0);

                // (V·s + 1) / (s + 1): the biquad puts the whole gain V into the numerator.
                case FilterType::highShelf1stOrder:
                {
                    const double V = A * A;
                    return makeSvf (t, 2.0, V, 1.0 - V, 1.0 - V);
                }

                case FilterType::highShelf2ndOrder:    return makeSvf (t * std::sqrt (A), k, A * A, k * (1.0 - A) * A, 1.0 - A * A);

                case FilterType::parametric:
                {
                    const double kA = 1.0 / (q * A);
                    return makeSvf (t, kA, 1.0, kA * (A * A - 1.0), 0.0);
                }

                // (s − 1) / (s + 1): unit magnitude, inverted at low frequencies like the biquad.
                case FilterType::allPass1stOrder:      return makeSvf (t, 2.0, 1.0, -2.0, -2.0);

                // (s² − k·s + 1) / (s² + k·s + 1)
                case FilterType::allPass2ndOrder:      return makeSvf (t, k, 1.0, -2.0 * k, 0.0);

                case FilterType::mute:                 return { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 };

                case FilterType::bandPass2ndOrder:
                case FilterType::bandReject2ndOrder:
                case FilterType::bypass:
                default:
                    return SvfCoefficients::passThrough();
            }
        }
    }

    void writeBiquadCoefficients (float sampleRate, int type, float frequency, float gainDb, float q,
                                  juce::var& result)
    {
        const auto c = calculateBiquadCoefficients (sampleRate, type, frequency, gainDb, q);

        juce::Array<juce::var> values;
        values.ensureStorageAllocated (5);

        for (auto value : { c.b0, c.b1, c.b2, c.a1, c.a2 })
            values.add (value);

        result = juce::var (std::move (values));
    }

    SvfCoefficients calculateSvfCoefficients (float sampleRate, int type, float frequency, float gainDb,
                                              float q) noexcept
    {
        if (type == static_cast<int> (FilterType::mute))
            return { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 };

        const auto passThrough = SvfCoefficients::passThrough();

        if (! hasDesignableSettings (sampleRate, type, frequency, gainDb, q))
            return passThrough;

        const double fs = sampleRate;
        const double f = juce::jlimit (0.0, fs * 0.4999, static_cast<double> (frequency));

        const auto coefficients = design (fs, type, f, gainDb, q);
        return isFinite (coefficients) ? coefficients : passThrough;
    }

    BiquadFixedPoint biquadToFixedPoint (const BiquadCoefficients& c) noexcept
    {
        const auto set = (std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2)
                          && std::isfinite (c.a1) && std::isfinite (c.a2))
                             ? c : BiquadCoefficients::passThrough();

        return { toFixedPoint (set.b0), toFixedPoint (set.b1), toFixedPoint (set.b2),
                 toFixedPoint (-set.a1), toFixedPoint (-set.a2) };
    }

    SvfFixedPoint svfToFixedPoint (const SvfCoefficients& c) noexcept
    {
        const auto set = isFinite (c) ? c : SvfCoefficients::passThrough();

        return { toFixedPoint (set.m0), toFixedPoint (set.m1), toFixedPoint (set.m2),
                 toFixedPoint (set.a1), toFixedPoint (set.a2), toFixedPoint (set.a3) };
    }
}
