/*
 * Checks the coefficient design and the magnitude formula of a biquad band against reference
 * models, worked-out levels and unusable settings. calculateBiquadCoefficients turns sample rate,
 * type, frequency, gain and Q into five coefficients with a0 taken as 1, and biquadMagnitudeDb
 * turns such a set into decibels at a frequency, so many tests chain the two. Types are plain
 * integers: 0 to 8, 12 and 13 are designed, 14 mutes, and the others tried here give the
 * pass-through.
 */
#include "shared/model/filters/BiquadCalculator.h"
#include "shared/model/filters/FilterType.h"

#include "tests/support/models/FilterReference.h"

#include <gtest/gtest.h>

#include <limits>

using shared::BiquadCoefficients;
using shared::biquadMagnitudeDb;
using shared::calculateBiquadCoefficients;

namespace
{
    // NaN fails every ordered comparison, so a check such as q <= 0 lets it through. That is why
    // it is tried beside the zero and negative settings.
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    // The type comes first here but second in calculateBiquadCoefficients, after the sample rate,
    // so the members are passed on one by one.
    struct Band { int type; float fs, f, gainDb, q; };

    // Lets a failed expectation name the whole band, since the loops send many bands through the
    // same line.
    std::ostream& operator<< (std::ostream& os, const Band& b)
    {
        return os << "type " << b.type << ", fs " << b.fs << ", f " << b.f << ", G " << b.gainDb << ", Q " << b.q;
    }

    bool allFinite (const BiquadCoefficients& c)
    {
        return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2)
            && std::isfinite (c.a1) && std::isfinite (c.a2);
    }

    // With b0, b1 and b2 at zero the output is silent whatever the input.
    constexpr BiquadCoefficients allZero { 0.0, 0.0, 0.0, 0.0, 0.0 };
}

TEST (BiquadCalculator, DesignsEveryFilterTypeAsTheTextbookFormulasDo)
{
    // Each designed type appears at two sample rates or more, and the gain types 4 to 8 with both
    // boost and cut, so a design that branches on the sign of the gain is compared on both sides.
    const Band bands[] = {
        { 0, 48000, 1000, 0, 0.7071f },   { 0, 44100, 8000, 0, 2 },
        { 1, 48000, 1000, 0, 0.7071f },   { 1, 44100, 150, 0, 4 },     { 1, 96000, 30000, 0, 0.5f },
        { 2, 48000, 1000, 0, 0.7071f },   { 2, 96000, 80, 0, 1 },
        { 3, 48000, 1000, 0, 0.7071f },   { 3, 88200, 12000, 0, 12 },
        { 4, 48000, 1000, 6, 0.7071f },   { 4, 44100, 300, -12, 1 },
        { 5, 48000, 1000, 6, 0.7071f },   { 5, 44100, 120, -12, 2 },   { 5, 96000, 3000, 9.5f, 0.5f },
        { 6, 48000, 1000, 6, 0.7071f },   { 6, 44100, 10000, -12, 1 },
        { 7, 48000, 1000, 6, 0.7071f },   { 7, 44100, 8000, -12, 2 },  { 7, 96000, 5000, 6, 0.707f },
        { 8, 48000, 1000, 6, 2 },         { 8, 44100, 50, -12, 12 },   { 8, 96000, 20000, 3.3f, 0.5f },
        { 8, 48000, 1000, 0, 2 },
        { 12, 48000, 1000, 0, 0.7071f },  { 12, 96000, 15000, 0, 1 },
        { 13, 48000, 1000, 0, 0.7071f },  { 13, 44100, 400, 0, 8 },
    };

    for (const auto& band : bands)
    {
        const auto c = calculateBiquadCoefficients (band.fs, band.type, band.f, band.gainDb, band.q);
        // The result is dereferenced unchecked, so a band added to the table must be of a type the
        // reference can design.
        const auto r = *tavra::test::referenceBiquad (band.type, band.fs, band.f, band.gainDb, band.q);
        // The relative part allows for single-precision rounding, the absolute part for
        // coefficients near zero: an expected 1.5 allows 1.6e-5, and an expected 0 still allows
        // 1e-6 where a purely relative bound would demand an exact match.
        auto tolerance = [] (double expected) { return 1e-5 * std::abs (expected) + 1e-6; };

        EXPECT_NEAR (c.b0, r.b0, tolerance (r.b0)) << band;
        EXPECT_NEAR (c.b1, r.b1, tolerance (r.b1)) << band;
        EXPECT_NEAR (c.b2, r.b2, tolerance (r.b2)) << band;
        EXPECT_NEAR (c.a1, r.a1, tolerance (r.a1)) << band;
        EXPECT_NEAR (c.a2, r.a2, tolerance (r.a2)) << band;
    }
}

TEST (BiquadCalculator, GivesThePassThroughForTheUndesignedTypesAndZerosForMute)
{
    // 264 is 256 + 8, so a type cut down to one byte would turn into the peaking band 8 and show
    // up here.
    for (int type : { 9, 10, 11, 15, 100, 255, 264, -1, std::numeric_limits<int>::min() })
        EXPECT_EQ (calculateBiquadCoefficients (48000, type, 1000, 6, 2), BiquadCoefficients::passThrough()) << type;

    EXPECT_EQ (calculateBiquadCoefficients (48000, 14, 1000, 6, 2), allZero);
    // Mute does not depend on its settings: NaN in all four still gives zeros, not the
    // pass-through.
    EXPECT_EQ (calculateBiquadCoefficients (notANumber, 14, notANumber, notANumber, notANumber), allZero);
}

TEST (BiquadCalculator, ComputesInSinglePrecisionExceptTheFirstOrderHighShelf)
{
    // The curve and the device must agree to the bit, so the single-precision rounding is part of the result.
    const auto lowPass = calculateBiquadCoefficients (44100, 1, 1234.5f, 0, 0.9f);

    // Widening a float to double is exact, so a value that survives the trip through float was a
    // float already. A result computed in double would almost surely carry bits that float cannot
    // hold.
    for (double value : { lowPass.b0, lowPass.b1, lowPass.b2, lowPass.a1, lowPass.a2 })
        EXPECT_EQ (value, static_cast<double> (static_cast<float> (value)));

    // 1234.5 and 5.5 are exact in float, so the double formula below starts from the very same
    // inputs.
    const auto shelf = calculateBiquadCoefficients (44100, 6, 1234.5f, 5.5f, 0.9f);
    const double k = std::tan (1234.5 / 44100.0 * std::numbers::pi);
    const double V = std::pow (10.0, 5.5 / 20.0);

    // EXPECT_DOUBLE_EQ allows only 4 units in the last place, so a float intermediate would fail.
    // The formula itself gives 2k / 2k = 1 at 0 Hz and 2V / 2 = V, the full gain, at Nyquist.
    EXPECT_DOUBLE_EQ (shelf.b0, (k + V) / (k + 1));
    EXPECT_DOUBLE_EQ (shelf.b1, (k - V) / (k + 1));
    EXPECT_DOUBLE_EQ (shelf.a1, (k - 1) / (k + 1));
}

TEST (BiquadCalculator, MagnitudeAtTheBandFrequencyIsWhatEachTypePromises)
{
    // The frequency measured, at, is kept apart from the band's own f, so a filter can also be
    // checked far from its corner.
    struct Case { Band band; double at, expectedDb, toleranceDb; };
    const double halfPower = 20.0 * std::log10 (std::sqrt (0.5));   // -3.01 dB

    // The levels follow from the filter shapes. A second-order high-pass a decade below its corner
    // passes about 0.1 squared = 0.01, which is -40 dB. The second-order shelves reach half their
    // gain in decibels at the band frequency: 6 gives 3, -12 gives -6. 1 Hz and 23999 Hz stand for
    // the two ends of the spectrum at 48000.
    const Case cases[] = {
        { { 8, 48000, 1000, 6, 2 }, 1000, 6.0, 0.01 },
        { { 8, 48000, 1000, -12, 0.5f }, 1000, -12.0, 0.01 },
        { { 8, 44100, 50, 12, 12 }, 50, 12.0, 0.02 },     // single precision shifts a narrow low band a little
        { { 8, 96000, 18000, -3, 1 }, 18000, -3.0, 0.01 },
        { { 1, 48000, 1000, 0, 0.7071f }, 1000, halfPower, 0.01 },
        { { 1, 48000, 1000, 0, 0.7071f }, 100, 0.0, 0.01 },
        { { 3, 48000, 1000, 0, 0.7071f }, 1000, halfPower, 0.01 },
        { { 3, 48000, 1000, 0, 0.7071f }, 100, -40.0, 0.1 },
        { { 0, 48000, 1000, 0, 0.7071f }, 1000, halfPower, 0.01 },
        { { 2, 48000, 1000, 0, 0.7071f }, 1000, halfPower, 0.01 },
        { { 1, 48000, 1000, 0, 4 }, 1000, 20.0 * std::log10 (4.0), 0.01 },   // a second-order pole pair peaks at Q
        { { 5, 48000, 1000, 6, 0.7071f }, 1000, 3.0, 0.01 },
        { { 7, 48000, 1000, -12, 0.7071f }, 1000, -6.0, 0.01 },
        { { 4, 48000, 1000, 6, 1 }, 1, 6.0, 0.01 },
        { { 4, 48000, 1000, 6, 1 }, 23999, 0.0, 0.01 },
        { { 6, 48000, 1000, 6, 1 }, 1, 0.0, 0.01 },
        { { 6, 48000, 1000, 6, 1 }, 23999, 6.0, 0.01 },
        { { 5, 48000, 1000, 6, 0.7071f }, 10, 6.0, 0.01 },
        { { 7, 48000, 1000, 6, 0.7071f }, 23999, 6.0, 0.01 },
    };

    for (const auto& c : cases)
    {
        const auto& b = c.band;
        const auto set = calculateBiquadCoefficients (b.fs, b.type, b.f, b.gainDb, b.q);
        EXPECT_NEAR (biquadMagnitudeDb (c.at, set, b.fs), c.expectedDb, c.toleranceDb) << b << " at " << c.at << " Hz";
    }
}

TEST (BiquadCalculator, FlatTypesAreFlatAtEveryFrequency)
{
    for (double f : { 1.0, 20.0, 100.0, 1000.0, 5000.0, 15000.0, 23000.0 })
    {
        // Types 12 and 13 change only the phase. Types 9 to 11 are given 6 dB to show that the
        // gain has no effect on them.
        for (const Band& b : { Band { 12, 48000, 700, 0, 1 }, Band { 13, 48000, 700, 0, 3 }, Band { 13, 48000, 12000, 0, 0.5f },
                               Band { 9, 48000, 700, 6, 1 }, Band { 10, 48000, 700, 6, 1 }, Band { 11, 48000, 700, 6, 1 },
                               Band { 8, 48000, 700, 0, 5 } })
            EXPECT_NEAR (biquadMagnitudeDb (f, calculateBiquadCoefficients (b.fs, b.type, b.f, b.gainDb, b.q), b.fs), 0.0, 1e-4)
                << b << " at " << f << " Hz";

        // Compared with EXPECT_EQ because the difference of two equal infinities is NaN, which
        // lies within no tolerance.
        EXPECT_EQ (biquadMagnitudeDb (f, calculateBiquadCoefficients (48000, 14, 700, 0, 1), 48000),
                   -std::numeric_limits<double>::infinity());
    }

    // A peaking band at 0 dB is the pass-through in disguise.
    const auto flatPeak = calculateBiquadCoefficients (48000, 8, 700, 0, 5);
    // Numerator and denominator are then the same polynomial, so they cancel at every frequency.
    // The equality is exact, which a magnitude within 1e-4 of 0 dB would not prove.
    EXPECT_EQ (flatPeak.b0, 1.0);
    EXPECT_EQ (flatPeak.b1, flatPeak.a1);
    EXPECT_EQ (flatPeak.b2, flatPeak.a2);

    // The first-order all-pass inverts low frequencies, the second-order one does not: H(z = 1).
    auto gainAtDc = [] (const BiquadCoefficients& c) { return (c.b0 + c.b1 + c.b2) / (1.0 + c.a1 + c.a2); };
    // At z = 1 every delay is a factor of 1, so H is the sum of the b coefficients over the sum of
    // the a coefficients. The sign has to be checked on this ratio, as a level in decibels is the
    // same for -1 and 1.
    EXPECT_NEAR (gainAtDc (calculateBiquadCoefficients (48000, 12, 700, 0, 1)), -1.0, 1e-6);
    EXPECT_NEAR (gainAtDc (calculateBiquadCoefficients (48000, 13, 700, 0, 1)), 1.0, 1e-6);
}

TEST (BiquadCalculator, MagnitudeMatchesTheResponseEvaluatedOnTheUnitCircle)
{
    // Sets designed for 44100 and 96000 are evaluated at 48000 below. That is fine, because the
    // coefficients carry no sample rate and the formula must hold for any five numbers.
    const BiquadCoefficients sets[] = {
        calculateBiquadCoefficients (48000, 8, 2500, 9, 1.4f),
        calculateBiquadCoefficients (44100, 5, 200, -7, 0.8f),
        calculateBiquadCoefficients (96000, 1, 12000, 0, 2),
        { 0.3, -0.2, 0.1, -0.5, 0.25 },   // an arbitrary stored set
    };

    for (const auto& set : sets)
        for (double f : { 10.0, 100.0, 1000.0, 2500.0, 9000.0, 20000.0 })
            EXPECT_NEAR (biquadMagnitudeDb (f, set, 48000), tavra::test::responseDb (set, f, 48000), 1e-4) << f;
}

TEST (BiquadCalculator, MagnitudeFormWithA0DividesByItFirst)
{
    const auto set = calculateBiquadCoefficients (48000, 7, 3000, 4, 0.9f);

    for (double f : { 50.0, 3000.0, 20000.0 })
    {
        const auto direct = biquadMagnitudeDb (f, set, 48000);
        // This form takes the a coefficients before the b ones. Dividing by an a0 of 1 changes no
        // bit, hence the exact comparison.
        EXPECT_EQ (biquadMagnitudeDb (f, 1.0, set.a1, set.a2, set.b0, set.b1, set.b2, 48000), direct);
        // A common factor on all six coefficients cancels, and the -0.5 below shows that the sign
        // of a0 cancels with it.
        EXPECT_NEAR (biquadMagnitudeDb (f, 2.0, 2 * set.a1, 2 * set.a2, 2 * set.b0, 2 * set.b1, 2 * set.b2, 48000), direct, 1e-9);
        EXPECT_NEAR (biquadMagnitudeDb (f, -0.5, -0.5 * set.a1, -0.5 * set.a2, -0.5 * set.b0, -0.5 * set.b1, -0.5 * set.b2, 48000),
                     direct, 1e-9);
    }
}

TEST (BiquadCalculator, NeverGivesNonFiniteCoefficientsWhateverTheSettings)
{
    // The lists make 7 x 10 x 8 x 7 = 3920 settings for each of the 17 types, so every usable
    // value also meets every unusable one.
    const float settingsFs[] = { 44100, 96000, 0, -48000, notANumber, infinity, 1e-30f };
    // 22050 and 48000 are the Nyquist frequencies of the two usable sample rates, where tan (pi f
    // / fs) runs to its pole. Past that the tangent turns negative, as for 72000 at 96000.
    const float settingsF[] = { 0, -100, 22050, 48000, 44100, 72000, 1e30f, notANumber, infinity, -infinity };
    // 300 dB is a factor of 1e15, which float can hold, whereas the factor for 1e30 dB overflows
    // even a double.
    const float settingsG[] = { 0, 12, -300, 300, 1e30f, notANumber, infinity, -infinity };
    const float settingsQ[] = { 0.7071f, 0, -1, 1e-30f, 1e30f, notANumber, infinity };

    for (int type = -1; type <= 15; ++type)
        for (auto fs : settingsFs)
            for (auto f : settingsF)
                for (auto g : settingsG)
                    for (auto q : settingsQ)
                    {
                        const auto c = calculateBiquadCoefficients (fs, type, f, g, q);
                        // ASSERT stops at the first bad set, so a broken design does not print
                        // thousands of failures.
                        ASSERT_TRUE (allFinite (c)) << Band { type, fs, f, g, q };
                        // Marginal has to be allowed: at 0 Hz k is 0, and the first-order shelf
                        // gets a1 = (0 - 1) / (0 + 1) = -1, a pole on the unit circle itself.
                        ASSERT_TRUE (tavra::test::isStableOrMarginal (c)) << Band { type, fs, f, g, q };
                    }
}

TEST (BiquadCalculator, KeepsTheDesignBelowNyquistSoThePolesStayInsideTheUnitCircle)
{
    for (int type : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13 })
        for (float f : { 24000.0f, 23999.0f, 30000.0f, 48000.0f })
        {
            // The cap is 0.4999 of the sample rate, 23995.2 Hz here, so 23999 Hz is moved down too
            // although it lies below Nyquist.
            const auto c = calculateBiquadCoefficients (48000, type, f, 6, 0.7071f);
            EXPECT_TRUE (tavra::test::isStrictlyStable (c)) << Band { type, 48000, f, 6, 0.7071f };

            // Anything at or above Nyquist is designed just below it.
            EXPECT_EQ (c, calculateBiquadCoefficients (48000, type, 48000 * 0.4999f, 6, 0.7071f)) << type << " at " << f;
        }

    // Below 0 Hz counts as 0 Hz, where the designs stay finite.
    for (int type : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13 })
        EXPECT_EQ (calculateBiquadCoefficients (48000, type, -50, 6, 1), calculateBiquadCoefficients (48000, type, 0, 6, 1)) << type;

    // A high shelf at 0 Hz is the full gain everywhere.
    EXPECT_NEAR (biquadMagnitudeDb (1000, calculateBiquadCoefficients (48000, 7, 0, 6, 1), 48000), 6.0, 1e-3);
}

// The fallback is the pass-through and not zeros, so an unusable setting leaves the signal as it
// was and does not silence it. In the overflow case 1000 dB is a factor of 10 to the power of 1000
// / 20 = 50, past the largest float of about 3.4e38.
TEST (BiquadCalculator, SettingsTheTypeCannotUseGiveThePassThrough)
{
    const auto passThrough = BiquadCoefficients::passThrough();

    // These are the types that use Q. The gain is a valid 6 dB, so Q alone causes the fallback.
    for (int type : { 1, 3, 5, 7, 8, 13 })
        for (float q : { 0.0f, -0.7f, notANumber, infinity })
            EXPECT_EQ (calculateBiquadCoefficients (48000, type, 1000, 6, q), passThrough) << type << " Q " << q;

    for (int type : { 4, 5, 6, 7, 8 })
        EXPECT_EQ (calculateBiquadCoefficients (48000, type, 1000, notANumber, 1), passThrough) << type;

    for (int type : { 0, 8, 12 })
    {
        EXPECT_EQ (calculateBiquadCoefficients (0, type, 1000, 6, 1), passThrough) << type;
        EXPECT_EQ (calculateBiquadCoefficients (48000, type, notANumber, 6, 1), passThrough) << type;
    }

    // An overflowing gain cannot be designed either.
    EXPECT_EQ (calculateBiquadCoefficients (48000, 8, 1000, 1000, 1), passThrough);

    // First-order types ignore Q and the filters that need no gain ignore G.
    EXPECT_EQ (calculateBiquadCoefficients (48000, 0, 1000, 0, 0), calculateBiquadCoefficients (48000, 0, 1000, 0, 1));
    // The right-hand side is a proper design, so an unused NaN that set off the fallback would
    // show as a difference.
    EXPECT_EQ (calculateBiquadCoefficients (48000, 12, 1000, notANumber, notANumber), calculateBiquadCoefficients (48000, 12, 1000, 0, 1));
    EXPECT_EQ (calculateBiquadCoefficients (48000, 1, 1000, notANumber, 2), calculateBiquadCoefficients (48000, 1, 1000, 0, 2));
}
