/*
 * Checks a taper that maps a value range to a slider position through 101 steps, each with a code
 * from 0 to 255. Going one way, a value picks a step, the step a code, and the fourth power of
 * code / 255 is the position; going back, the fourth root leads to a code and the first step that
 * reaches it. The tests pin the code table, then both directions, then odd input and the range
 * object built from the taper.
 */
#include "control_app/widgets/HeadphoneTaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
    const HeadphoneTaper headphoneVolume (-100.0, 0.0);

    // Divides in float and raises to the power in double. The tests compare doubles exactly, so
    // the precision of both stages matters. Code 205 gives about 0.804, and its fourth power is
    // about 0.418.
    double positionOfCode (int code)
    {
        return std::pow ((double) ((float) code / 255.0f), 4.0);
    }
}

TEST (HeadphoneTaper, CodesRiseByFourPointOneRoundedThenByOne)
{
    // Step 5 is 20.5, rounded up to 21, and step 28 is 114.8, rounded to 115. From step 50 at 205,
    // fifty single increments end at 255.
    const struct { int step, code; } table[] {
        { 0, 0 }, { 1, 4 }, { 2, 8 }, { 3, 12 }, { 4, 16 }, { 5, 21 }, { 28, 115 }, { 49, 201 }, { 50, 205 },
        { 51, 206 }, { 52, 207 }, { 99, 254 }, { 100, 255 }
    };

    for (const auto& row : table)
        EXPECT_EQ (HeadphoneTaper::codeAt (row.step), row.code) << "step " << row.step;

    // Codes must rise strictly, or two steps would share a position and could not be told apart on
    // the way back.
    for (int step = 1; step <= HeadphoneTaper::numSteps; ++step)
        EXPECT_LT (HeadphoneTaper::codeAt (step - 1), HeadphoneTaper::codeAt (step)) << "step " << step;
}

TEST (HeadphoneTaper, MapsTheEndsAndTheMiddleOfAHeadphoneVolume)
{
    EXPECT_EQ (headphoneVolume.valueToPosition (0.0), 1.0);
    EXPECT_EQ (headphoneVolume.positionToValue (1.0), 0.0);
    EXPECT_EQ (headphoneVolume.valueToPosition (-100.0), 0.0);
    EXPECT_EQ (headphoneVolume.positionToValue (0.0), -100.0);

    EXPECT_EQ (headphoneVolume.valueToPosition (-50.0), positionOfCode (205));
    EXPECT_EQ (headphoneVolume.positionToValue (positionOfCode (205)), -50.0);
}

TEST (HeadphoneTaper, PutsEveryWholeDecibelOnItsOwnStep)
{
    // (29 / 100) x 100 is 28.999...: a step counted that way would put -71 dB (and -43, -42) on the step below.
    for (const auto dB : { -71, -43, -42 })
        EXPECT_EQ (headphoneVolume.valueToPosition (dB), positionOfCode (HeadphoneTaper::codeAt (dB + 100))) << dB << " dB";

    // -71.5 dB lies 28.5 steps above the bottom, and the fraction is dropped, giving step 28.
    EXPECT_EQ (headphoneVolume.valueToPosition (-71.5), positionOfCode (HeadphoneTaper::codeAt (28)));
}

TEST (HeadphoneTaper, BothDirectionsAgreeOnEveryWholeDecibel)
{
    double previousPosition = -1.0;

    for (int dB = -100; dB <= 0; ++dB)
    {
        const auto position = headphoneVolume.valueToPosition (dB);

        EXPECT_GT (position, previousPosition) << dB << " dB";
        EXPECT_EQ (headphoneVolume.positionToValue (position), (double) dB) << dB << " dB";
        previousPosition = position;
    }
}

TEST (HeadphoneTaper, PositionsBetweenStepsGiveEveryWholeDecibelInOrder)
{
    // Taking the integer part of the fourth root before scaling would leave only -100 and 0 dB.
    EXPECT_EQ (headphoneVolume.positionToValue (0.5), -41.0);    // 0.5^0.25 x 255 = 214.4, first code >= 214 is step 59
    EXPECT_EQ (headphoneVolume.positionToValue (0.01), -80.0);   // 0.01^0.25 x 255 = 80.6, first code >= 80 is 82 at step 20

    std::set<double> seen;
    double previous = -100.0;

    for (int i = 0; i <= 100000; ++i)
    {
        // Raising to the fourth power cancels the taper's root, so the samples walk evenly through
        // the codes and skip no step.
        const auto value = headphoneVolume.positionToValue (std::pow (i / 100000.0, 4.0));

        EXPECT_GE (value, previous);
        EXPECT_EQ (value, std::trunc (value));
        previous = value;
        seen.insert (value);
    }

    EXPECT_EQ (seen.size(), 101u);
}

TEST (HeadphoneTaper, MapsStepsThroughTheRangeItIsGiven)
{
    const HeadphoneTaper half (-50.0, 0.0);

    EXPECT_EQ (half.positionToValue (0.0), -50.0);
    EXPECT_EQ (half.positionToValue (1.0), 0.0);
    // Step 50 is halfway, so a 50 dB range gives -25 dB, at half a decibel per step.
    EXPECT_EQ (half.positionToValue (positionOfCode (205)), -25.0);
    EXPECT_EQ (half.valueToPosition (-25.0), positionOfCode (205));
}

TEST (HeadphoneTaper, ClampsAndNeverDividesByAnEmptyRange)
{
    EXPECT_EQ (headphoneVolume.valueToPosition (20.0), 1.0);
    EXPECT_EQ (headphoneVolume.valueToPosition (-300.0), 0.0);
    EXPECT_EQ (headphoneVolume.positionToValue (2.0), 0.0);
    EXPECT_EQ (headphoneVolume.positionToValue (-1.0), -100.0);
    // NaN fails every ordered comparison, so ordinary clamping cannot be relied on to catch it; it
    // must land at the bottom of the range.
    EXPECT_EQ (headphoneVolume.positionToValue (std::nan ("")), -100.0);
    EXPECT_EQ (headphoneVolume.valueToPosition (std::nan ("")), 0.0);

    // Equal ends and reversed ends both count as empty.
    for (const HeadphoneTaper empty : { HeadphoneTaper (5.0, 5.0), HeadphoneTaper (0.0, 0.0), HeadphoneTaper (0.0, -10.0) })
    {
        EXPECT_EQ (empty.valueToPosition (5.0), 0.0);
        EXPECT_TRUE (std::isfinite (empty.positionToValue (0.7)));
    }

    EXPECT_EQ (HeadphoneTaper (5.0, 5.0).positionToValue (0.7), 5.0);
}

TEST (HeadphoneTaper, GivesASliderRangeThatMapsThroughItInBothDirections)
{
    const auto range = headphoneVolume.makeNormalisableRange();

    EXPECT_EQ (range.start, -100.0);
    EXPECT_EQ (range.end, 0.0);
    EXPECT_EQ (range.convertTo0to1 (-50.0), positionOfCode (205));
    EXPECT_EQ (range.convertFrom0to1 (0.5), -41.0);
    // Snapping leaves a value between two steps as it is, although converting a position yields
    // whole decibels here.
    EXPECT_EQ (range.snapToLegalValue (-41.4), -41.4);
}
