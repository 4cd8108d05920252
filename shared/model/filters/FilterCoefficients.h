#pragma once

#include "shared/model/filters/BiquadCalculator.h"

#include <array>

namespace shared
{
    /** A state-variable filter with trapezoidal integration. Per input sample x, with the integrator
        states s1 and s2 (zero at start):
            t0 = x − s2;  t1 = a1·s1 + a2·t0;  t2 = s2 + a2·s1 + a3·t0;
            s1 = 2·t1 − s1;  s2 = 2·t2 − s2;  y = m0·x + m1·t1 + m2·t2
        The order of the members is the order the device takes them in.
    */
    struct SvfCoefficients
    {
        double m0 = 1.0, m1 = 0.0, m2 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;

        /** m0 = 1, the rest 0. */
        static constexpr SvfCoefficients passThrough() noexcept   { return { 1.0, 0.0, 0.0, 0.0, 0.0, 0.0 }; }

        bool operator== (const SvfCoefficients&) const = default;
    };

    /** Signed Q2.30 words (1.0 is 0x40000000) as the device's DSP takes them. */
    using BiquadFixedPoint = std::array<juce::int32, 5>;
    using SvfFixedPoint = std::array<juce::int32, 6>;

    /** Replaces whatever the var held by an array of the five doubles b0, b1, b2, a1, a2 of
        calculateBiquadCoefficients() for these band settings; its JSON text is a band's coefficient
        parameter text.
    */
    void writeBiquadCoefficients (float sampleRate, int type, float frequency, float gainDb, float q,
                                  juce::var& result);

    /** Designs the state-variable form of a band; its response is that of the biquad of the same type
        and settings (calculateBiquadCoefficients), computed in double precision. 9, 10, 11 and anything
        outside 0-14 give the pass-through, 14 gives all zeros. The first-order types run as a double
        section whose extra pole and zero cancel.

        As for the biquad, the result never holds a NaN or an infinity: invalid settings give the
        pass-through and the frequency is kept inside [0, Nyquist).
    */
    SvfCoefficients calculateSvfCoefficients (float sampleRate, int type, float frequency, float gainDb,
                                              float q) noexcept;

    /** b0, b1, b2, −a1, −a2 in Q2.30: each value times 2^30, saturated to the int32 range and truncated
        toward zero. A set holding a NaN or an infinity gives the pass-through words.
    */
    BiquadFixedPoint biquadToFixedPoint (const BiquadCoefficients& coefficients) noexcept;

    /** m0, m1, m2, a1, a2, a3 in Q2.30, without sign changes, converted as biquadToFixedPoint() does. */
    SvfFixedPoint svfToFixedPoint (const SvfCoefficients& coefficients) noexcept;
}
