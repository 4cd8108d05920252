/*
 * Pins down how a range model built from a value model description treats values: snapping and
 * clamping, counting steps, filtering text, formatting for display and mapping to slider
 * positions. Each test passes a list of properties to makeRange, which runs it through the default
 * factories, and then calls the model directly. The C++ type of a limit matters as well as its
 * amount, since a whole-number maximum also limits the length of texts while a floating-point one
 * does not.
 */
#include "shared/model/values/RangeValueModel.h"
#include "shared/model/values/ValueModelService.h"
#include "tests/support/models/ValueModelTrees.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace shared;
using tavra::test::makeRangeVm;

namespace
{
    // Goes through the factories rather than a constructor, so the reading of the description is
    // tested too. The cast gives null for any other kind of model, so the limits must describe a
    // range.
    std::shared_ptr<RangeValueModel> makeRange (std::initializer_list<tavra::test::Property> limits)
    {
        auto model = createValueModel (makeDefaultValueModelFactories(), makeRangeVm (limits));
        return std::dynamic_pointer_cast<RangeValueModel> (model);
    }

    // Copying an initializer_list copies no elements. The test tables that reuse these two lists
    // point at the arrays behind them, which live as long as the program because the lists stand
    // at namespace scope.
    const std::initializer_list<tavra::test::Property> zeroToHundredBy5 { { "min", 0 }, { "max", 100 }, { "interval", 5 } };
    // The limits are doubles on purpose of the tests below: with a whole-number 0 as maximum, a
    // typed text such as "-12" would be cut to nothing.
    const std::initializer_list<tavra::test::Property> levelDb { { "min", -128.0 }, { "max", 0.0 }, { "defaultValue", -128.0 },
                                                                 { "interval", 1.0 }, { "skew", 4.0 }, { "displayUnit", "dB" } };
}

TEST (RangeValueModel, SnapsToTheIntervalCountedFromTheMinimumAndClamps)
{
    struct Case { std::initializer_list<tavra::test::Property> vm; juce::var in; juce::var out; };
    // Steps are counted from the minimum: 12 is 2.4 steps of 5, rounded to 2, which gives 10, and
    // 97.4 is 19.48 steps, which gives 95. In the case with only a skew of 4, the value 5 is 1.25
    // steps, which gives 4.
    const Case cases[] = {
        { zeroToHundredBy5, 12, 10.0 },
        { zeroToHundredBy5, 12.5, 15.0 },   // halves round up
        { zeroToHundredBy5, -3, 0 },
        { zeroToHundredBy5, 140, 100 },
        { zeroToHundredBy5, 97.4, 95.0 },
        { levelDb, -0.4, 0.0 },
        { levelDb, -127.6, -128.0 },
        { levelDb, -300, -128.0 },
        { { { "min", 0 }, { "max", 10 } }, 3.3, 3.3 },            // no interval: no snapping
        { { { "min", 0 }, { "max", 10 }, { "interval", 0 } }, 3.3, 3.3 },
        { { { "min", 0 }, { "max", 10 }, { "interval", -2 } }, 3.3, 3.3 },
        { { { "min", 0 }, { "max", 10 }, { "skew", 4 } }, 5, 4.0 }, // skew without interval is read as the interval
        { { { "min", 0 }, { "max", 10 } }, std::numeric_limits<double>::infinity(), 10 },
    };

    for (const auto& c : cases)
    {
        const auto model = makeRange (c.vm);
        const auto result = model->constrain (c.in);
        // Snapping works in floating point, so the results are compared with a tolerance. The cast
        // also lets whole-number and floating-point results share one table.
        EXPECT_NEAR ((double) result, (double) c.out, 1e-9) << "constrain(" << c.in.toString() << ")";
    }
}

TEST (RangeValueModel, ReturnsTheVoidLimitForAValueBeyondAMissingMaximum)
{
    // The missing maximum is a void var, which compares as zero. So 5 lies beyond it and gets the
    // void limit back, while -2 lies between -5 and it and stays as it is.
    const auto model = makeRange ({ { "min", -5 } });
    EXPECT_TRUE (model->constrain (5).isVoid());
    EXPECT_EQ ((int) model->constrain (-10), -5);
    EXPECT_EQ ((int) model->constrain (-2), -2);
}

TEST (RangeValueModel, ReturnsValuesThatDoNotCompareUnchanged)
{
    const auto model = makeRange (zeroToHundredBy5);
    const juce::var list (juce::Array<juce::var> { 1, 2, 3 });
    // The array pointers are compared, not the contents: the result must share the very array that
    // went in.
    EXPECT_EQ (model->constrain (list).getArray(), list.getArray());
}

TEST (RangeValueModel, CountsStepsAndReportsAZeroIntervalAsContinuous)
{
    struct Case { std::initializer_list<tavra::test::Property> vm; int steps; bool continuous; };
    // The count is the length of the range divided by the interval. Halves go to the even number
    // here, so 2.5 gives 2 and 3.5 gives 4, unlike constrain, which rounds halves up. A zero
    // interval gives no steps instead of a division by zero.
    const Case cases[] = {
        { levelDb, 128, false },
        { { { "min", -10 }, { "max", 0 }, { "interval", 0.1 } }, 100, false },
        { { { "min", 0 }, { "max", 5 }, { "interval", 2 } }, 2, false },     // 2.5: halves to even
        { { { "min", 0 }, { "max", 7 }, { "interval", 2 } }, 4, false },     // 3.5: halves to even
        { { { "min", 0 }, { "max", 31 } }, 31, true },                       // no interval: counted in ones
        { { { "min", 0 }, { "max", 10 }, { "interval", 0 } }, 0, true },
        { { { "min", 0 }, { "max", 10 }, { "skew", 0 } }, 0, true },         // skew read as a zero interval
        { { { "min", 0 }, { "max", 10 }, { "skew", 4 } }, 2, false },        // 10 / 4 = 2.5
    };

    for (const auto& c : cases)
    {
        const auto model = makeRange (c.vm);
        EXPECT_EQ (model->getNumSteps(), c.steps) << model->getRange().getEnd().toString();
        EXPECT_EQ (model->isContinuous(), c.continuous);
    }
}

TEST (RangeValueModel, ReadsSkewIntervalAndDefaultByPosition)
{
    const auto level = makeRange (levelDb);
    EXPECT_DOUBLE_EQ (level->getSkew(), 4.0);
    EXPECT_EQ ((double) level->getInterval(), 1.0);
    EXPECT_EQ ((double) level->getDefaultValue(), -128.0);
    EXPECT_EQ ((double) level->getRange().getStart(), -128.0);
    EXPECT_EQ ((double) level->getRange().getEnd(), 0.0);

    // A skew that comes without an interval is taken as the interval, and the skew itself falls
    // back to 1, which is linear.
    const auto skewOnly = makeRange ({ { "min", 20 }, { "max", 20000 }, { "skew", 0.25 } });
    EXPECT_DOUBLE_EQ (skewOnly->getSkew(), 1.0);
    EXPECT_DOUBLE_EQ ((double) skewOnly->getInterval(), 0.25);

    // A skew of 0 is replaced by 1. As an exponent, 0 would put every value at the same slider
    // position.
    const auto zeroSkew = makeRange ({ { "min", 0 }, { "max", 1 }, { "interval", 0.5 }, { "skew", 0 } });
    EXPECT_DOUBLE_EQ (zeroSkew->getSkew(), 1.0);
}

TEST (RangeValueModel, CutsTextToTheMaximumLengthBeforeFilteringCharacters)
{
    const auto digitsOnly = makeRange ({ { "min", 0 }, { "max", 31 }, { "validChars", "0123456789" } });
    EXPECT_EQ (digitsOnly->constrain ("a1b2").toString(), "12");

    // 10 letters and 30 digits: the cut keeps 10 letters and 21 digits, the filter the 21 digits.
    const auto longText = juce::String ("abcdefghij") + juce::String::repeatedString ("123", 10);
    // The order of the two steps shows in the number: filtering first would leave all 30 digits,
    // which is under the limit of 31.
    EXPECT_EQ (digitsOnly->constrain (longText).toString().length(), 21);

    const auto anyChars = makeRange ({ { "min", 0 }, { "max", 31 } });
    EXPECT_EQ (anyChars->constrain (longText).toString(), longText.substring (0, 31));
    EXPECT_EQ (anyChars->constrain ("short").toString(), "short");
}

TEST (RangeValueModel, LimitsTheLengthOfATextOnlyByAWholeNumberMaximum)
{
    // A text given to a number range (a label's typed "-12") is no longer or shorter for its limits.
    EXPECT_EQ (makeRange (levelDb)->constrain ("-12").toString(), "-12");
    EXPECT_EQ (makeRange ({ { "min", 0.0 }, { "max", 2.0 } })->constrain ("abcdef").toString(), "abcdef");
    // An int64 maximum counts as a whole number just as an int does, so the text is cut to 2
    // characters. The same limit written as 2.0 in the case above leaves all 6.
    EXPECT_EQ (makeRange ({ { "min", 0 }, { "max", (juce::int64) 2 } })->constrain ("abcdef").toString(), "ab");
}

TEST (RangeValueModel, ShowsValuesWithDecimalsAndUnit)
{
    struct Case { std::initializer_list<tavra::test::Property> vm; juce::var value; int decimals; const char* text; };
    // With -1 the number of decimals follows the interval: 1.0 gives none, 0.1 gives one and 0.01
    // gives two. Zero or more overrides it. Without an interval the value shows as many decimals
    // as it has. A value that rounds to zero loses its minus sign, so -0.04 shows as 0.0, and a
    // text is shown without the unit.
    const Case cases[] = {
        { levelDb, -12.0, -1, "-12 dB" },
        { levelDb, -12.0, 1, "-12.0 dB" },
        { { { "min", -10 }, { "max", 0 }, { "interval", 0.1 }, { "displayUnit", "dB" } }, -2.5, -1, "-2.5 dB" },
        { { { "min", -10 }, { "max", 0 }, { "interval", 0.1 }, { "displayUnit", "dB" } }, -0.04, -1, "0.0 dB" },
        { { { "min", 0.5 }, { "max", 12 }, { "interval", 0.01 }, { "displayUnit", "" } }, 2, -1, "2.00" },
        { { { "min", 0.5 }, { "max", 12 }, { "interval", 0.01 } }, 2, 3, "2.000" },
        { { { "min", 20 }, { "max", 20000 }, { "interval", 1 }, { "displayUnit", "Hz" } }, 1000, -1, "1000 Hz" },
        { { { "min", 0 }, { "max", 10 } }, 3.25, -1, "3.25" },
        { { { "min", 0 }, { "max", 10 } }, 3, -1, "3" },
        { { { "min", 0 }, { "max", 31 }, { "displayUnit", "chars" } }, "TEXT", -1, "TEXT" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeRange (c.vm)->getDisplayText (c.value, c.decimals), juce::String (c.text));
}

TEST (RangeValueModel, MapsSliderPositionsThroughTheSkew)
{
    const auto level = makeRange (levelDb);

    EXPECT_DOUBLE_EQ (level->valueToProportion (-128.0), 0.0);
    EXPECT_DOUBLE_EQ (level->valueToProportion (0.0), 1.0);
    // The position is the linear proportion raised to the skew: -64 lies halfway along the 128 dB,
    // and 0.5 to the power of 4 is 0.0625.
    EXPECT_DOUBLE_EQ (level->valueToProportion (-64.0), std::pow (0.5, 4.0));
    EXPECT_DOUBLE_EQ (level->valueToProportion (20.0), 1.0);

    EXPECT_DOUBLE_EQ (level->proportionToValue (0.0), -128.0);
    EXPECT_DOUBLE_EQ (level->proportionToValue (1.0), 0.0);
    // The way back takes the fourth root: 0.0625 gives 0.5 again, which is -64.
    EXPECT_DOUBLE_EQ (level->proportionToValue (std::pow (0.5, 4.0)), -64.0);
    EXPECT_DOUBLE_EQ (level->proportionToValue (3.0), 0.0);
    // NaN fails every comparison, so an ordinary clamp could let it through; it has to end at the
    // minimum.
    EXPECT_DOUBLE_EQ (level->proportionToValue (std::nan ("")), -128.0);

    const auto linear = makeRange (zeroToHundredBy5);
    EXPECT_DOUBLE_EQ (linear->valueToProportion (50), 0.5);
    // 0.33 of the range is 33, or 6.6 steps of 5, which rounds to 7 steps.
    EXPECT_DOUBLE_EQ (linear->proportionToValue (0.33), 35.0); // snapped to the interval

    // A range of no length would divide zero by zero. It reports position 0 instead, and each
    // position leads back to its single value.
    const auto empty = makeRange ({ { "min", 3 }, { "max", 3 } });
    EXPECT_DOUBLE_EQ (empty->valueToProportion (3), 0.0);
    EXPECT_DOUBLE_EQ (empty->proportionToValue (0.5), 3.0);
}
