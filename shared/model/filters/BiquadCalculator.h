#pragma once

#include <juce_core/juce_core.h>

namespace shared
{
    /** One second-order section H(z) = (b0 + b1·z⁻¹ + b2·z⁻²) / (1 + a1·z⁻¹ + a2·z⁻²), normalised so
        that a0 = 1. Stored coefficient lists of a band use the same order: [b0, b1, b2, a1, a2].
    */
    struct BiquadCoefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

        /** b0 = 1, the rest 0. */
        static constexpr BiquadCoefficients passThrough() noexcept   { return { 1.0, 0.0, 0.0, 0.0, 0.0 }; }

        bool operator== (const BiquadCoefficients&) const = default;
    };

    /** Designs the biquad of a room-correction band: type (see FilterType; 9, 10, 11 and anything
        outside 0-14 give the pass-through, 14 gives all zeros), frequency in Hz, gain in dB and Q, for
        the sample rate fs in Hz. The arithmetic is single precision (type 6 double), so that the
        device server and the control program's curve agree to the bit.

        The result never holds a NaN or an infinity, so it is always safe to send to a device: a
        non-finite or non-positive sample rate, a non-finite parameter that the type uses, a Q that is
        not above 0 (for the types that use Q), or a design that overflows gives the pass-through. A
        frequency below 0 is taken as 0, and one at or above the Nyquist frequency as just below it,
        where the bilinear design still has its poles inside the unit circle.

        Pure; any thread.
    */
    BiquadCoefficients calculateBiquadCoefficients (float sampleRate, int type, float frequency,
                                                    float gainDb, float q) noexcept;

    /** The magnitude in dB of a set (a0 = 1) at a frequency in Hz, for the sample rate in Hz;
        computed as the device server and the curve have always done (the ratio of the squared
        magnitudes rounded to single precision). A set whose numerator vanishes at the frequency (the
        mute set, for one) gives minus infinity.
    */
    double biquadMagnitudeDb (double frequency, const BiquadCoefficients& coefficients,
                              double sampleRate) noexcept;

    /** The same for a set given with its a0 (note the order: a's first); when a0 is not exactly 1 the
        other five are divided by it first. Calibrated coefficient lists are passed this way with a0 = 1.
    */
    double biquadMagnitudeDb (double frequency, double a0, double a1, double a2,
                              double b0, double b1, double b2, double sampleRate) noexcept;
}
