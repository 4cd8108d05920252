#pragma once

// Reference designs for the filter tests, written from the textbook formulas (Audio EQ Cookbook for
// the second-order sections, a plain bilinear transform of the analogue prototype for the first-order
// ones), in double precision and independently of the code under test.

#include "shared/model/filters/FilterCoefficients.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <vector>

namespace tavra::test
{
    inline shared::BiquadCoefficients normalised (double b0, double b1, double b2, double a0, double a1, double a2)
    {
        return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
    }

    /** (n1·s + n0) / (d1·s + d0), s normalised to the band frequency, through the bilinear transform
        prewarped at that frequency.
    */
    inline shared::BiquadCoefficients bilinearFirstOrder (double fs, double f, double n1, double n0, double d1, double d0)
    {
        const double K = std::tan (std::numbers::pi * f / fs);
        return normalised (n1 + n0 * K, n0 * K - n1, 0.0, d1 + d0 * K, d0 * K - d1, 0.0);
    }

    /** The expected biquad for the designed types; nullopt for the others. */
    inline std::optional<shared::BiquadCoefficients> referenceBiquad (int type, double fs, double f, double gainDb, double Q)
    {
        const double w0 = 2.0 * std::numbers::pi * f / fs;
        const double cw = std::cos (w0), sw = std::sin (w0);
        const double alpha = sw / (2.0 * Q);
        const double A = std::pow (10.0, gainDb / 40.0);
        const double sqrtA = std::sqrt (A);

        switch (type)
        {
            case 0:  return bilinearFirstOrder (fs, f, 0.0, 1.0, 1.0, 1.0);            // 1 / (s + 1)
            case 1:  return normalised ((1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
            case 2:  return bilinearFirstOrder (fs, f, 1.0, 0.0, 1.0, 1.0);            // s / (s + 1)
            case 3:  return normalised ((1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
            case 4:  return bilinearFirstOrder (fs, f, 1.0, A, 1.0, 1.0 / A);          // (s + A) / (s + 1/A)
            case 5:
                return normalised (A * ((A + 1) - (A - 1) * cw + 2 * sqrtA * alpha),
                                   2 * A * ((A - 1) - (A + 1) * cw),
                                   A * ((A + 1) - (A - 1) * cw - 2 * sqrtA * alpha),
                                   (A + 1) + (A - 1) * cw + 2 * sqrtA * alpha,
                                   -2 * ((A - 1) + (A + 1) * cw),
                                   (A + 1) + (A - 1) * cw - 2 * sqrtA * alpha);
            case 6:  return bilinearFirstOrder (fs, f, A * A, 1.0, 1.0, 1.0);          // (V·s + 1) / (s + 1)
            case 7:
                return normalised (A * ((A + 1) + (A - 1) * cw + 2 * sqrtA * alpha),
                                   -2 * A * ((A - 1) + (A + 1) * cw),
                                   A * ((A + 1) + (A - 1) * cw - 2 * sqrtA * alpha),
                                   (A + 1) - (A - 1) * cw + 2 * sqrtA * alpha,
                                   2 * ((A - 1) - (A + 1) * cw),
                                   (A + 1) - (A - 1) * cw - 2 * sqrtA * alpha);
            case 8:  return normalised (1 + alpha * A, -2 * cw, 1 - alpha * A, 1 + alpha / A, -2 * cw, 1 - alpha / A);
            case 12: return bilinearFirstOrder (fs, f, 1.0, -1.0, 1.0, 1.0);           // (s − 1) / (s + 1)
            case 13: return normalised (1 - alpha, -2 * cw, 1 + alpha, 1 + alpha, -2 * cw, 1 - alpha);
            default: return std::nullopt;
        }
    }

    /** |H(e^jw)| in dB, evaluated directly on the unit circle. */
    inline double responseDb (const shared::BiquadCoefficients& c, double f, double fs)
    {
        const auto z1 = std::polar (1.0, -2.0 * std::numbers::pi * f / fs);
        const auto h = (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
        return 20.0 * std::log10 (std::abs (h));
    }

    /** The first samples of the biquad's impulse response (direct form I, double precision). */
    inline std::vector<double> impulseResponse (const shared::BiquadCoefficients& c, int length)
    {
        std::vector<double> y;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        for (int n = 0; n < length; ++n)
        {
            const double x = n == 0 ? 1.0 : 0.0;
            const double out = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
            x2 = x1; x1 = x; y2 = y1; y1 = out;
            y.push_back (out);
        }

        return y;
    }

    /** Runs the device's state-variable recurrence on a unit impulse. */
    inline std::vector<double> svfImpulseResponse (const shared::SvfCoefficients& c, int length)
    {
        std::vector<double> y;
        double s1 = 0, s2 = 0;

        for (int n = 0; n < length; ++n)
        {
            const double x = n == 0 ? 1.0 : 0.0;
            const double t0 = x - s2;
            const double t1 = c.a1 * s1 + c.a2 * t0;
            const double t2 = s2 + c.a2 * s1 + c.a3 * t0;
            s1 = 2 * t1 - s1;
            s2 = 2 * t2 - s2;
            y.push_back (c.m0 * x + c.m1 * t1 + c.m2 * t2);
        }

        return y;
    }

    /** Poles on or inside the unit circle (the stability triangle, with a little room for rounding). */
    inline bool isStableOrMarginal (const shared::BiquadCoefficients& c)
    {
        constexpr double slack = 1e-6;
        return std::abs (c.a2) <= 1.0 + slack && std::abs (c.a1) <= 1.0 + c.a2 + slack;
    }

    inline bool isStrictlyStable (const shared::BiquadCoefficients& c)
    {
        return std::abs (c.a2) < 1.0 && std::abs (c.a1) < 1.0 + c.a2;
    }
}
