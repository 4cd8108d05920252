#include "shared/model/filters/BiquadCalculator.h"

#include "shared/model/filters/FilterType.h"

#include <cmath>

namespace shared
{
    namespace
    {
        bool isFinite (const BiquadCoefficients& c) noexcept
        {
            return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2)
                && std::isfinite (c.a1) && std::isfinite (c.a2);
        }

        /** Keeps the frequency inside [0, Nyquist): tan() of the warped frequency turns negative at
            Nyquist in single precision, which would put the poles on or outside the unit circle.
        */
        float limitFrequency (float sampleRate, float frequency) noexcept
        {
            const auto highest = sampleRate * 0.4999f;
            return frequency < 0.0f ? 0.0f : (frequency > highest ? highest : frequency);
        }

        BiquadCoefficients design (float fs, int type, float f, float gainDb, float q) noexcept
        {
            constexpr float pi = 3.14159265358979f;
            constexpr float twoPi = 6.2831855f;

            const float K = std::tan (f * pi / fs);
            const float N2 = 1.0f / (K * K + K / q + 1.0f);

            auto set = [] (float b0, float b1, float b2, float a1, float a2)
            {
                return BiquadCoefficients { b0, b1, b2, a1, a2 };
            };

            switch (static_cast<FilterType> (type))
            {
                case FilterType::lowPass1stOrder:
                {
                    const float n = K / (K + 1.0f);
                    return set (n, n, 0.0f, (K - 1.0f) / (K + 1.0f), 0.0f);
                }

                case FilterType::lowPass2ndOrder:
                    return set (K * K * N2, 2.0f * K * K * N2, K * K * N2,
                                (2.0f * K * K - 2.0f) * N2, (K * K - K / q + 1.0f) * N2);

                case FilterType::highPass1stOrder:
                    return set (1.0f / (K + 1.0f), -1.0f / (K + 1.0f), 0.0f, (K - 1.0f) / (K + 1.0f), 0.0f);

                case FilterType::highPass2ndOrder:
                    return set (N2, -2.0f * N2, N2, (2.0f * K * K - 2.0f) * N2, (K * K - K / q + 1.0f) * N2);

                case FilterType::lowShelf1stOrder:
                {
                    const float g = std::pow (10.0f, gainDb / 40.0f);
                    const float M = 1.0f / (K / g + 1.0f);
                    return set ((g * K + 1.0f) * M, (g * K - 1.0f) * M, 0.0f, (K / g - 1.0f) * M, 0.0f);
                }

                case FilterType::lowShelf2ndOrder:
                {
                    const float g = std::pow (10.0f, gainDb / 80.0f);
                    const float P = g * K, R = K / g;
                    const float S = 1.0f / (R * R + R / q + 1.0f);
                    return set ((P * P + P / q + 1.0f) * S, (2.0f * P * P - 2.0f) * S, (P * P - P / q + 1.0f) * S,
                                (2.0f * R * R - 2.0f) * S, (R * R - R / q + 1.0f) * S);
                }

                case FilterType::highShelf1stOrder:
                {
                    // Double precision, with the whole gain in the numerator.
                    const double k = std::tan (static_cast<double> (f) / static_cast<double> (fs)
                                               * juce::MathConstants<double>::pi);
                    const double V = std::pow (10.0, static_cast<double> (gainDb) / 20.0);
                    return { (k + V) / (k + 1.0), (k - V) / (k + 1.0), 0.0, (k - 1.0) / (k + 1.0), 0.0 };
                }

                case FilterType::highShelf2ndOrder:
                {
                    const float g = std::pow (10.0f, gainDb / 80.0f);
                    const float P = g * K, R = K / g;
                    const float V = std::pow (10.0f, gainDb / 20.0f);
                    const float T = 1.0f / (P * P + P / q + 1.0f);
                    return set ((R * R + R / q + 1.0f) * V * T, (2.0f * R * R - 2.0f) * V * T,
                                (R * R - R / q + 1.0f) * V * T,
                                (2.0f * P * P - 2.0f) * T, (P * P - P / q + 1.0f) * T);
                }

                case FilterType::parametric:
                {
                    const float w = f * twoPi / fs;
                    const float A = std::sqrt (std::pow (10.0f, gainDb / 20.0f));
                    const float alpha = std::sin (w) / (2.0f * q);
                    const float D = 1.0f + alpha / A;
                    const float b1 = -2.0f * std::cos (w) / D;
                    return set ((1.0f + alpha * A) / D, b1, (1.0f - alpha * A) / D, b1, (1.0f - alpha / A) / D);
                }

                case FilterType::allPass1stOrder:
                    return set ((1.0f - K) / (K + 1.0f), -1.0f, 0.0f, (K - 1.0f) / (K + 1.0f), 0.0f);

                case FilterType::allPass2ndOrder:
                {
                    const float a1 = (2.0f * K * K - 2.0f) * N2;
                    const float a2 = (K * K - K / q + 1.0f) * N2;
                    return set (a2, a1, 1.0f, a1, a2);
                }

                case FilterType::mute:
                    return { 0.0, 0.0, 0.0, 0.0, 0.0 };

                case FilterType::bandPass2ndOrder:
                case FilterType::bandReject2ndOrder:
                case FilterType::bypass:
                default:
                    return BiquadCoefficients::passThrough();
            }
        }
    }

    BiquadCoefficients calculateBiquadCoefficients (float sampleRate, int type, float frequency,
                                                    float gainDb, float q) noexcept
    {
        if (type == static_cast<int> (FilterType::mute))
            return { 0.0, 0.0, 0.0, 0.0, 0.0 };

        const auto passThrough = BiquadCoefficients::passThrough();

        if (! hasDesignableSettings (sampleRate, type, frequency, gainDb, q))
            return passThrough;

        const auto coefficients = design (sampleRate, type, limitFrequency (sampleRate, frequency), gainDb, q);
        return isFinite (coefficients) ? coefficients : passThrough;
    }

    double biquadMagnitudeDb (double frequency, const BiquadCoefficients& c, double sampleRate) noexcept
    {
        const double w = frequency * 6.2831854820251465 / sampleRate;
        const double cosW = std::cos (w), cos2W = std::cos (2.0 * w);

        const double numerator = c.b0 * c.b0 + c.b1 * c.b1 + c.b2 * c.b2
                               + 2.0 * c.b0 * c.b2 * cos2W
                               + 2.0 * (c.b0 * c.b1 + c.b1 * c.b2) * cosW;
        const double denominator = 1.0 + c.a1 * c.a1 + c.a2 * c.a2
                                 + 2.0 * (c.a1 * c.a2 + c.a1) * cosW
                                 + 2.0 * c.a2 * cos2W;

        // |H|² cannot be negative; rounding near a zero of the response can make it so.
        auto m = static_cast<float> (numerator / denominator);

        if (m < 0.0f)
            m = 0.0f;

        return static_cast<double> (20.0f * std::log10 (std::sqrt (m)));
    }

    double biquadMagnitudeDb (double frequency, double a0, double a1, double a2,
                              double b0, double b1, double b2, double sampleRate) noexcept
    {
        if (a0 != 1.0)
        {
            a1 /= a0;
            a2 /= a0;
            b0 /= a0;
            b1 /= a0;
            b2 /= a0;
        }

        return biquadMagnitudeDb (frequency, BiquadCoefficients { b0, b1, b2, a1, a2 }, sampleRate);
    }
}
