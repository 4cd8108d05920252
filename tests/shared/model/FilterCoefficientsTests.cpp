/*
 * Checks the design of filter bands, as biquads and as state variable sections, and the conversion
 * of both to 32-bit words. The state variable design is held against formulas written out again
 * here, and then against the biquad of the same band by comparing impulse responses, so that a
 * mistake has to slip past two independent checks. The word tests cover scaling, saturation, sign
 * and non-finite input. A final sweep feeds unusable settings to the design and demands finite,
 * non-negative feedback terms.
 */
#include "shared/model/filters/FilterCoefficients.h"

#include "tests/support/models/FilterReference.h"

#include <gtest/gtest.h>

#include <limits>

using shared::BiquadCoefficients;
using shared::SvfCoefficients;

namespace
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // The value 1.0 as a word, which is 2 to the power 30. Words therefore reach from exactly -2.0
    // to just below 2.0.
    constexpr juce::int32 one = 0x40000000;
    constexpr juce::int32 largest = std::numeric_limits<juce::int32>::max();
    constexpr juce::int32 smallest = std::numeric_limits<juce::int32>::min();

    // The type comes first here, whereas the design functions take the sampling rate first and the
    // type second.
    struct Band { int type; float fs, f, gainDb, q; };

    std::ostream& operator<< (std::ostream& os, const Band& b)
    {
        return os << "type " << b.type << ", fs " << b.fs << ", f " << b.f << ", G " << b.gainDb << ", Q " << b.q;
    }

    // Evaluates the Fourier sum of the impulse response at the single frequency f. The response is
    // cut after 1 << 14 = 16384 samples, so it must have died away by then; a very narrow band at
    // a low frequency would need more.
    double svfMagnitudeDb (const SvfCoefficients& c, double f, double fs)
    {
        const auto h = tavra::test::svfImpulseResponse (c, 1 << 14);
        std::complex<double> sum;

        for (size_t n = 0; n < h.size(); ++n)
            sum += h[n] * std::polar (1.0, -2.0 * std::numbers::pi * f / fs * static_cast<double> (n));

        return 20.0 * std::log10 (std::abs (sum));
    }
}

TEST (FilterCoefficients, WriteBiquadCoefficientsReplacesTheVarByTheFiveCoefficients)
{
    // A longer array, a text and a void: none of them may show through in the five values written.
    juce::var previous[] = { juce::Array<juce::var> { 1, 2, 3, 4, 5, 6, 7 }, juce::var ("text"), juce::var() };

    for (auto& result : previous)
    {
        shared::writeBiquadCoefficients (48000, 8, 1000, 6, 2, result);
        const auto expected = shared::calculateBiquadCoefficients (48000, 8, 1000, 6, 2);

        ASSERT_TRUE (result.isArray());
        ASSERT_EQ (result.size(), 5);

        // Whole numbers must be stored as doubles too, which is also why the JSON text below reads
        // 1.0 and not 1.
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE (result[i].isDouble()) << i;

        EXPECT_EQ (static_cast<double> (result[0]), expected.b0);
        EXPECT_EQ (static_cast<double> (result[1]), expected.b1);
        EXPECT_EQ (static_cast<double> (result[2]), expected.b2);
        EXPECT_EQ (static_cast<double> (result[3]), expected.a1);
        EXPECT_EQ (static_cast<double> (result[4]), expected.a2);
    }

    // The var owns a new array: a copy taken before is left alone.
    juce::var result = juce::Array<juce::var> { 9, 9 };
    // Copying a var that holds an array shares the array, so writing into the existing elements
    // would change this copy as well.
    const auto copy = result;
    shared::writeBiquadCoefficients (48000, 11, 1000, 0, 1, result);
    EXPECT_EQ (copy.size(), 2);
    EXPECT_EQ (juce::JSON::toString (result, true), "[1.0, 0.0, 0.0, 0.0, 0.0]");
}

TEST (FilterCoefficients, FixedPointScalesBy2To30SaturatesAndTruncatesTowardZero)
{
    struct Case { double value; juce::int32 expected; };
    // The limits are not symmetric: -2.0 gives -2147483648, which fits, while 2.0 gives
    // 2147483648, one more than the largest word, and is held at 2147483647.
    const Case cases[] = {
        { 1.0, one },
        { 0.0, 0 },
        { -1.0, -one },
        { 1.9, static_cast<juce::int32> (2040109465.6) },   // 2040109465
        { 0.1, 107374182 },                                  // 107374182.4 truncated
        { -0.1, -107374182 },                                // toward zero, not down
        { 1.0e-10, 0 },
        { -1.0e-10, 0 },
        { 2.0, largest },
        { 1.9999999999, largest },                           // 2147483647.89 truncates to the same word
        { 5.0, largest },
        { -2.0, smallest },                                  // exactly representable
        { -2.0000001, smallest },
        { -7.5, smallest },
    };

    for (const auto& c : cases)
    {
        // The same value goes into all six places, so a place that is scaled or limited
        // differently from the others shows up.
        const auto svf = shared::svfToFixedPoint ({ c.value, c.value, c.value, c.value, c.value, c.value });
        for (auto word : svf)
            EXPECT_EQ (word, c.expected) << c.value;

        // The last two values are passed in negated because the conversion negates them again,
        // which lets all five words share one expected value. For 2.0 the feedback input is -2.0,
        // which has to end at the largest word, so the limit must apply after the change of sign.
        const auto biquad = shared::biquadToFixedPoint ({ c.value, c.value, c.value, -c.value, -c.value });
        for (auto word : biquad)
            EXPECT_EQ (word, c.expected) << c.value;
    }
}

TEST (FilterCoefficients, BiquadWordsCarryTheFeedbackCoefficientsNegatedAndSvfWordsUnchanged)
{
    EXPECT_EQ (shared::biquadToFixedPoint (BiquadCoefficients::passThrough()), (shared::BiquadFixedPoint { one, 0, 0, 0, 0 }));
    // The -1.9 comes out as 1.9 times 2 to the power 30, 2040109465.6, cut to 2040109465. The 0.75
    // comes out negative, as -805306368.
    EXPECT_EQ (shared::biquadToFixedPoint ({ 0.5, -0.25, 0.125, -1.9, 0.75 }),
               (shared::BiquadFixedPoint { one / 2, -one / 4, one / 8, 2040109465, -(one / 4) * 3 }));
    EXPECT_EQ (shared::svfToFixedPoint ({ 0.5, -0.25, 0.125, -1.5, 0.75, 1.0 }),
               (shared::SvfFixedPoint { one / 2, -one / 4, one / 8, -(one / 2) * 3, (one / 4) * 3, one }));

    // A feedback coefficient of exactly 2 does not fit once negated.
    EXPECT_EQ (shared::biquadToFixedPoint ({ 1, 0, 0, 2, -2 })[3], smallest);
    // Minus two turns into plus two, which is one step above the largest word and is therefore
    // held at it.
    EXPECT_EQ (shared::biquadToFixedPoint ({ 1, 0, 0, 2, -2 })[4], largest);
}

TEST (FilterCoefficients, ASetHoldingANonFiniteValueBecomesThePassThroughWords)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // One bad value discards the whole set: the usable 0.5s are dropped too, and what remains is a
    // gain of one on the input.
    EXPECT_EQ (shared::biquadToFixedPoint ({ 0.5, 0.5, 0.5, nan, 0.5 }), (shared::BiquadFixedPoint { one, 0, 0, 0, 0 }));
    EXPECT_EQ (shared::biquadToFixedPoint ({ -inf, 0.5, 0.5, 0.5, 0.5 }), (shared::BiquadFixedPoint { one, 0, 0, 0, 0 }));
    EXPECT_EQ (shared::svfToFixedPoint ({ 0.5, 0.5, 0.5, 0.5, 0.5, nan }), (shared::SvfFixedPoint { one, 0, 0, 0, 0, 0 }));
    EXPECT_EQ (shared::svfToFixedPoint ({ inf, 0.5, 0.5, 0.5, 0.5, 0.5 }), (shared::SvfFixedPoint { one, 0, 0, 0, 0, 0 }));
}

TEST (FilterCoefficients, SvfDesignFollowsTheTrapezoidalStateVariableFormulas)
{
    const Band bands[] = {
        { 1, 96000, 1000, 0, 0.7071f }, { 3, 96000, 250, 0, 3 }, { 5, 96000, 120, -9, 0.8f },
        { 7, 96000, 5000, 6, 0.707f }, { 8, 96000, 2000, 4.5f, 2 }, { 8, 48000, 60, -12, 12 },
    };

    for (const auto& b : bands)
    {
        const auto c = shared::calculateSvfCoefficients (b.fs, b.type, b.f, b.gainDb, b.q);

        // A is the square root of the linear gain, so A * A is the full gain: 6 dB gives A = 1.41
        // and A * A = 2.0.
        const double A = std::pow (10.0, b.gainDb / 40.0);
        const double t = std::tan (std::numbers::pi * b.f / b.fs);
        // g sets the frequency and k the damping. m0, m1 and m2 weigh the input, the band-pass and
        // the low-pass output; the starting values pass the input alone.
        double g = t, k = 1.0 / b.q, m0 = 1, m1 = 0, m2 = 0;

        switch (b.type)
        {
            case 1: m0 = 0; m2 = 1; break;
            case 3: m1 = -k; m2 = -1; break;
            // The two shelves move g by the square root of A in opposite directions, which puts
            // half of the gain in dB at the given frequency.
            case 5: g = t / std::sqrt (A); m1 = k * (A - 1); m2 = A * A - 1; break;
            case 7: g = t * std::sqrt (A); m0 = A * A; m1 = k * (1 - A) * A; m2 = 1 - A * A; break;
            // With A in the damping, a cut is the exact inverse of a boost of the same size and Q.
            case 8: k = 1.0 / (b.q * A); m1 = k * (A * A - 1); break;
            default: FAIL();
        }

        const double a1 = 1.0 / (1.0 + g * (g + k));

        // A tolerance of 1e-12 is far finer than single precision, so the design has to calculate
        // in double although its settings are floats.
        EXPECT_NEAR (c.m0, m0, 1e-12) << b;
        EXPECT_NEAR (c.m1, m1, 1e-12) << b;
        EXPECT_NEAR (c.m2, m2, 1e-12) << b;
        EXPECT_NEAR (c.a1, a1, 1e-12) << b;
        EXPECT_NEAR (c.a2, g * a1, 1e-12) << b;
        EXPECT_NEAR (c.a3, g * g * a1, 1e-12) << b;
    }

    // Type 14 silences the signal, so its coefficients are all zero, unlike the types below, which
    // let the signal through.
    EXPECT_EQ (shared::calculateSvfCoefficients (96000, 14, 1000, 6, 1), (SvfCoefficients { 0, 0, 0, 0, 0, 0 }));

    // 264 is 256 + 8: cut down to a byte it would pass for type 8, so the type has to be judged at
    // full width.
    for (int type : { 9, 10, 11, 15, 255, 264, -1 })
        EXPECT_EQ (shared::calculateSvfCoefficients (96000, type, 1000, 6, 1), SvfCoefficients::passThrough()) << type;
}

TEST (FilterCoefficients, SvfRespondsAsTheBiquadOfTheSameBandForEveryDesignedType)
{
    const Band bands[] = {
        { 0, 96000, 1000, 0, 1 },       { 0, 96000, 18000, 0, 1 },
        { 1, 96000, 1000, 0, 0.7071f }, { 1, 96000, 300, 0, 6 },
        { 2, 96000, 1000, 0, 1 },       { 2, 96000, 40, 0, 1 },
        { 3, 96000, 1000, 0, 0.7071f }, { 3, 96000, 8000, 0, 0.5f },
        { 4, 96000, 1000, 6, 1 },       { 4, 96000, 200, -12, 1 },
        { 5, 96000, 1000, 6, 0.7071f }, { 5, 96000, 150, -12, 2 },
        { 6, 96000, 1000, 6, 1 },       { 6, 96000, 9000, -12, 1 },
        { 7, 96000, 5000, 6, 0.707f },  { 7, 96000, 12000, -9, 1.5f },
        { 8, 96000, 1000, 6, 2 },       { 8, 96000, 100, -12, 8 },    { 8, 96000, 20000, 12, 0.5f },
        { 12, 96000, 1000, 0, 1 },      { 12, 96000, 15000, 0, 1 },
        { 13, 96000, 1000, 0, 0.7071f }, { 13, 96000, 500, 0, 4 },
    };

    for (const auto& b : bands)
    {
        // The two structures have different coefficients for the same filter, so what they have in
        // common, the output for a single impulse, is compared.
        const auto svf = tavra::test::svfImpulseResponse (shared::calculateSvfCoefficients (b.fs, b.type, b.f, b.gainDb, b.q), 512);
        const auto biquad = tavra::test::impulseResponse (shared::calculateBiquadCoefficients (b.fs, b.type, b.f, b.gainDb, b.q), 512);

        // The biquad is designed in single precision; the sample-by-sample difference stays far below
        // what a wrong gain or a misplaced corner would give.
        double worst = 0;
        for (size_t n = 0; n < svf.size(); ++n)
            worst = std::max (worst, std::abs (svf[n] - biquad[n]));

        EXPECT_LT (worst, 2e-4) << b;
    }
}

TEST (FilterCoefficients, SvfHighShelfIsHalfItsGainAtItsFrequencyLikeTheBiquad)
{
    const auto svf = shared::calculateSvfCoefficients (96000, 7, 5000, 6, 0.707f);
    const auto biquad = shared::calculateBiquadCoefficients (96000, 7, 5000, 6, 0.707f);

    // At the corner the gain is A, half of the 6 dB, and far above it, at 40 kHz, it has reached A
    // * A, the full 6 dB.
    EXPECT_NEAR (svfMagnitudeDb (svf, 5000, 96000), 3.0, 0.01);
    EXPECT_NEAR (shared::biquadMagnitudeDb (5000, biquad, 96000), 3.0, 0.01);
    EXPECT_NEAR (svfMagnitudeDb (svf, 40000, 96000), 6.0, 0.01);
}

TEST (FilterCoefficients, SvfNeverGivesNonFiniteCoefficientsWhateverTheSettings)
{
    // The lists mix usable settings with zero, negative, huge and non-finite ones, and the loops
    // try all 21420 combinations. A gain of 3000 dB makes A * A 1e150, which a double holds but a
    // float does not.
    const float settingsFs[] = { 96000, 0, -1, notANumber, infinity };
    const float settingsF[] = { 0, -10, 48000, 96000, 1e30f, notANumber, infinity };
    const float settingsG[] = { 0, -12, 12, 3000, notANumber, -infinity };
    const float settingsQ[] = { 0.7071f, 0, -2, 1e-30f, notANumber, infinity };

    for (int type = -1; type <= 15; ++type)
        for (auto fs : settingsFs)
            for (auto f : settingsF)
                for (auto g : settingsG)
                    for (auto q : settingsQ)
                    {
                        const auto c = shared::calculateSvfCoefficients (fs, type, f, g, q);
                        const Band band { type, fs, f, g, q };

                        for (double value : { c.m0, c.m1, c.m2, c.a1, c.a2, c.a3 })
                            ASSERT_TRUE (std::isfinite (value)) << band;

                        // With g and k not negative the section is stable.
                        ASSERT_TRUE (c.a1 >= 0 && c.a2 >= 0 && c.a3 >= 0) << band;
                    }

    // These types divide by Q, so a Q of zero has no usable damping and the band is passed through
    // instead.
    for (int type : { 1, 3, 5, 7, 8, 13 })
        EXPECT_EQ (shared::calculateSvfCoefficients (96000, type, 1000, 6, 0), SvfCoefficients::passThrough()) << type;

    // At and above Nyquist the section is designed just below it.
    EXPECT_EQ (shared::calculateSvfCoefficients (96000, 1, 48000, 0, 1), shared::calculateSvfCoefficients (96000, 1, 96000, 0, 1));
}
