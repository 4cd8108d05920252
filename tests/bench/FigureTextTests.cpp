/*
 * Checks how formatFigure writes a number for a person: about three significant digits, spaces
 * between groups of three, no exponent, and words for NaN and infinity. Fixed examples come first,
 * then a sweep over magnitudes that reads each text back instead of listing it. The last test
 * captures standard output to confirm that Goals and printSpread print their figures in the same
 * form.
 */
#include "bench/BenchSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using tavra::bench::formatFigure;

TEST (BenchFigureText, ReadsAsAPersonWritesAFigure)
{
    struct Case
    {
        double value;
        const char* text;
    };

    // Rounding may carry into a new digit: 999.6 gives 1 000 and 9.996 gives 10. Whole digits are
    // kept beyond three, as in 12 345, and a value that vanishes within six decimals prints 0
    // without a sign.
    const Case cases[] {
        { 1020.0, "1 020" }, { 1020.4, "1 020" }, { 12345.0, "12 345" }, { 1234567.0, "1 234 567" },
        { 210331.0, "210 331" }, { 1.0e15, "1 000 000 000 000 000" },
        { 999.6, "1 000" }, { 123.4, "123" }, { 100.0, "100" }, { 99.96, "100" }, { 46.0, "46" }, { 27.54, "27.5" },
        { 9.996, "10" }, { 3.4, "3.4" }, { 3.456, "3.46" }, { 1.05, "1.05" }, { 0.25, "0.25" }, { 0.0123, "0.0123" },
        { 0.001234, "0.00123" }, { 0.0009996, "0.001" }, { 0.000001, "0.000001" },
        { 0.0, "0" }, { -0.0, "0" }, { 1.0e-9, "0" }, { -1.0e-9, "0" },
        { -1020.0, "-1 020" }, { -3.4, "-3.4" }, { -0.25, "-0.25" },
        { std::numeric_limits<double>::quiet_NaN(), "no figure" },
        { std::numeric_limits<double>::infinity(), "infinite" }, { -std::numeric_limits<double>::infinity(), "-infinite" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (formatFigure (c.value), c.text);
    }
}

TEST (BenchFigureText, KeepsThreeSignificantDigitsWithoutAnExponentAtEveryMagnitude)
{
    // From the smallest magnitude whose three digits fit in the six decimals shown.
    for (int magnitude = -4; magnitude <= 20; ++magnitude)
    {
        for (const auto mantissa : { 1.0, 1.2345, 5.5, 9.87 })
        {
            const auto value = mantissa * std::pow (10.0, magnitude);
            const auto text = formatFigure (value);
            SCOPED_TRACE (text);

            EXPECT_EQ (text.find_first_not_of ("0123456789. "), std::string::npos);

            // Read back (spaces dropped): within half a unit of the third significant digit.
            std::string digits;

            // std::stod stops at the first character it cannot use, so "1 020" with its space
            // would read as 1.
            for (const auto character : text)
                if (character != ' ')
                    digits += character;

            // 1.2345 reads back from 1.23 with an error of 0.0045, inside the 0.0062 allowed.
            EXPECT_NEAR (std::stod (digits), value, 0.005 * value);

            // Groups of three, counted from the point.
            const auto whole = text.substr (0, text.find ('.'));

            // Each later group adds four characters, its space included. "1 234 567" has 9
            // characters and spaces at 1 and 5, which leaves 7 and 3 after them, both 3 modulo 4.
            for (size_t space = whole.find (' '); space != std::string::npos; space = whole.find (' ', space + 1))
                EXPECT_EQ ((whole.size() - space - 1) % 4, 3u);
        }
    }
}

TEST (BenchFigureText, PutsItsUnitAfterItAsAPersonWouldWriteIt)
{
    EXPECT_EQ (formatFigure (1020.0, "ms"), "1 020 ms");
    EXPECT_EQ (formatFigure (12.0, "%"), "12 %");
    EXPECT_EQ (formatFigure (1.05, "x"), "1.05x");
    EXPECT_EQ (formatFigure (11.1, "/s"), "11.1/s");
    EXPECT_EQ (formatFigure (3.0, ""), "3");
    EXPECT_EQ (formatFigure (std::numeric_limits<double>::quiet_NaN(), "ms"), "no figure");
}

TEST (BenchFigureText, GoalsAndSpreadsPrintTheirFiguresSo)
{
    const tavra::bench::Arguments arguments ({}, {}, "some_bench");

    testing::internal::CaptureStdout();
    {
        tavra::bench::Goals goals (arguments);
        goals.atMost ("median start to the bound window drawn", 1020.0, 1000.0, "ms");
        goals.atLeast ("meter frames a second", 11.13, 9.99, "/s");
        tavra::bench::printSpread ("start", { 1020.0, 1020.0, 1020.0 }, 3);
        // 1020 is above its limit of 1000, and that one miss sets the exit code although the
        // second goal is met.
        EXPECT_EQ (goals.exitCode(), 1);
    }
    const auto printed = testing::internal::GetCapturedStdout();

    EXPECT_NE (printed.find ("goal median start to the bound window drawn: 1 020 ms (at most 1 000 ms) MISSED"), std::string::npos) << printed;
    EXPECT_NE (printed.find ("goal meter frames a second: 11.1/s (at least 9.99/s) met"), std::string::npos) << printed;
    EXPECT_NE (printed.find ("p50    1 020 ms, p99    1 020 ms, max    1 020 ms (3 of 3 samples)"), std::string::npos) << printed;
    EXPECT_EQ (printed.find ("e+"), std::string::npos) << printed;
}
