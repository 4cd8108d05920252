/*
 * Drives equaliser band handles with made-up mouse events and device-side parameter writes, then
 * checks that handle position, band values and the parameter tree agree. The first group runs on a
 * whole curve, where the curve's axes turn frequency and gain into the expected pixels, and the
 * band's timer callback is called by hand instead of waiting for it. The second group builds a
 * band directly on a node, with null pointers for two of its arguments, and compares its magnitude
 * in dB with known values. In both groups the tree is the common ground: bands write to it, and
 * changes made to it from outside come back to them.
 */
#include "control_app/eq/EqCurve.h"

#include "tests/control_app/eq/EqTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace tavra::test::eq;

namespace
{
    /** The fixture's LEFT channel on a 1260 x 400 curve, band 2 (a peak at 200 Hz, 0 dB) selected. */
    class FilterBandOnTheCurve : public testing::Test
    {
    protected:
        FilterBandOnTheCurve()
        {
            curve.setBounds (0, 0, 1260, 400);
            curve.setChannel (channel, fixture.service, undoManager);
        }

        // Searches by the band's index property, not by its position in the curve. A missing index
        // throws, so the test fails there instead of going on with a null band.
        FilterBand& band (int index) const
        {
            for (int i = 0; i < curve.getNumBands(); ++i)
                if (curve.getBand (i)->getIndex() == index)
                    return *curve.getBand (i);

            throw std::runtime_error ("no such band");
        }

        // The bounds are in the parent's coordinates, so this centre can be compared directly with
        // pixels taken from the curve's axes.
        juce::Point<int> centreOf (const FilterBand::Thumb& thumb) const
        {
            return thumb.getBounds().getCentre();
        }

        // Declaration order matters: the channel is looked up in the fixture, so the fixture has
        // to be built first. The curve comes last and is therefore destroyed first, while the
        // tree, service and undo manager it was given still exist.
        tavra::test::FixtureDevice fixture = tavra::test::loadFixtureDevice();
        juce::ValueTree channel = channelOf (fixture);
        std::shared_ptr<juce::UndoManager> undoManager = std::make_shared<juce::UndoManager>();
        EqCurve curve { true };
    };

    /** A band node of its own with the given coefficient parameters (name, text) after its T, F, G, Q. */
    juce::ValueTree bandWithCoefficients (const tavra::test::FixtureDevice& fixture,
                                          std::initializer_list<std::pair<const char*, const char*>> coefficients)
    {
        // A deep copy without a parent, so removing and adding children leaves the fixture's own
        // tree as it was.
        auto band = bandOf (channelOf (fixture), 1).createCopy();

        // Runs backwards because removing a child shifts the ones after it down by one.
        for (int i = band.getNumChildren(); --i >= 0;)
            if (band.getChild (i)[ids::name].toString().startsWith ("coef"))
                band.removeChild (i, nullptr);

        // Keeps the order given by the caller, which matters where the sample rate comes from the
        // first of several coefficient parameters.
        for (const auto& [name, text] : coefficients)
            band.appendChild (juce::ValueTree (ids::param, { { ids::name, name }, { ids::value, text } }), nullptr);

        return band;
    }
}

//==============================================================================
TEST_F (FilterBandOnTheCurve, ADragWithinTheFirstElevenHundredthsOfASecondDoesNotMoveTheBand)
{
    auto& thumb = band (2).getThumb();
    const auto start = centreOf (thumb);
    const juce::Point<float> grab { 18.0f, 18.0f };

    // Elapsed time is the difference between the two times inside each event, so the delay is
    // tested without any real waiting.
    thumb.mouseDown (mouseOn (thumb, grab, grab, 0.0));
    thumb.mouseDrag (mouseOn (thumb, grab + juce::Point<float> (100.0f, -50.0f), grab, 0.10));

    EXPECT_EQ (centreOf (thumb), start);
    EXPECT_EQ ((int) parameterValue (bandOf (channel, 2), "F"), 200);

    // Same offset as the ignored drag, now exactly at the delay: the limit itself already counts.
    // The handle moves by the whole distance from the press, including the part covered during the
    // delay.
    thumb.mouseDrag (mouseOn (thumb, grab + juce::Point<float> (100.0f, -50.0f), grab, FilterBand::Thumb::dragDelaySeconds));

    EXPECT_EQ (centreOf (thumb), start + juce::Point<int> (100, -50));
    const auto& axes = curve.getAxes();
    // The frequency is stored in whole Hz, while the gain tolerance leaves room for rounding to a
    // tenth of a dB.
    EXPECT_EQ ((int) parameterValue (bandOf (channel, 2), "F"), juce::roundToInt (axes.frequencyAt (start.x + 100)));
    EXPECT_NEAR ((double) parameterValue (bandOf (channel, 2), "G"), axes.gainAt (start.y - 50), 0.05);
}

TEST_F (FilterBandOnTheCurve, DraggingWritesFrequencyAndGainAsOneUndoStepBegunAtThePress)
{
    auto& thumb = band (2).getThumb();
    const juce::Point<float> grab { 20.0f, 16.0f };

    thumb.mouseDown (mouseOn (thumb, grab, grab, 0.0));
    EXPECT_EQ (curve.getSelectedBand(), &band (2));
    EXPECT_TRUE (thumb.isSelected());

    // Five drag events, 0.22 to 0.30 s after the press, so all are past the delay and could each
    // have opened an undo step of their own.
    for (int step = 1; step <= 5; ++step)
        thumb.mouseDrag (mouseOn (thumb, grab + juce::Point<float> (30.0f, -20.0f), grab, 0.2 + 0.02 * step));

    thumb.mouseUp (mouseOn (thumb, grab, grab, 0.4));
    EXPECT_FALSE (thumb.isDragging());
    // Without a real change here, the checks after the undo would pass for nothing.
    ASSERT_NE ((int) parameterValue (bandOf (channel, 2), "F"), 200);
    ASSERT_NE ((double) parameterValue (bandOf (channel, 2), "G"), 0.0);

    // A single undo has to bring back both parameters, which fails if frequency and gain, or
    // separate drag events, land in different steps.
    undoManager->undo();
    EXPECT_EQ ((int) parameterValue (bandOf (channel, 2), "F"), 200);
    EXPECT_EQ ((double) parameterValue (bandOf (channel, 2), "G"), 0.0);
}

TEST_F (FilterBandOnTheCurve, TheHandlesCentreCannotLeaveTheDragAreaOfTheBandsRanges)
{
    auto& thumb = band (2).getThumb();
    const auto& axes = curve.getAxes();
    const juce::Point<float> grab { 18.0f, 18.0f };

    // F 20 .. 20000 Hz, G -12 .. +12 dB
    EXPECT_EQ (thumb.getDragArea(), juce::Rectangle<int>::leftTopRightBottom (juce::roundToInt (axes.xOf (20.0)),
                                                                               juce::roundToInt (axes.yOf (12.0)),
                                                                               juce::roundToInt (axes.xOf (20000.0) + 1.0),
                                                                               juce::roundToInt (axes.yOf (-12.0))));

    thumb.mouseDown (mouseOn (thumb, grab, grab, 0.0));
    thumb.mouseDrag (mouseOn (thumb, grab + juce::Point<float> (5000.0f, -5000.0f), grab, 0.5));

    EXPECT_EQ (centreOf (thumb), thumb.getDragArea().getTopRight());
    // The right edge is taken one pixel beyond 20000 Hz, yet the parameter must not exceed its
    // range.
    EXPECT_EQ ((int) parameterValue (bandOf (channel, 2), "F"), 20000);
    EXPECT_EQ ((double) parameterValue (bandOf (channel, 2), "G"), 12.0);

    // Continues the same press to the opposite corner; the offset is still counted from where the
    // press began.
    thumb.mouseDrag (mouseOn (thumb, grab + juce::Point<float> (-5000.0f, 5000.0f), grab, 0.6));
    EXPECT_EQ (centreOf (thumb), thumb.getDragArea().getBottomLeft());
    EXPECT_EQ ((int) parameterValue (bandOf (channel, 2), "F"), 20);
    EXPECT_EQ ((double) parameterValue (bandOf (channel, 2), "G"), -12.0);
}

TEST_F (FilterBandOnTheCurve, ARemoteFrequencyChangeMovesTheHandleAtOnceWhenNoLiveChangeIsPending)
{
    auto& b = band (2);
    setParameter (bandOf (channel, 2), "F", 1000);

    EXPECT_EQ (b.getFrequency(), 1000);
    EXPECT_EQ (centreOf (b.getThumb()).x, juce::roundToInt (curve.getAxes().xOf (1000.0)));
}

TEST_F (FilterBandOnTheCurve, ARemoteChangeWithinAQuarterSecondOfALiveChangeWaitsForTheResync)
{
    auto& b = band (2);
    const auto& axes = curve.getAxes();

    // The setters write the parameter and move the handle immediately, and leave the 250 ms timer
    // running.
    b.setFrequency (2000);
    b.setGain (4.0f);
    EXPECT_TRUE (b.isTimerRunning());
    EXPECT_EQ (b.getTimerInterval(), 250);
    EXPECT_EQ ((int) parameterValue (bandOf (channel, 2), "F"), 2000);
    EXPECT_EQ (centreOf (b.getThumb()), juce::Point<int> (juce::roundToInt (axes.xOf (2000.0)), juce::roundToInt (axes.yOf (4.0))));

    // The device answers with other values while the live change is fresh: held back...
    setParameter (bandOf (channel, 2), "F", 3000);
    setParameter (bandOf (channel, 2), "G", -2.0);
    // The tree already holds 3000 and -2, but the band keeps reporting its own values as long as
    // the timer runs.
    EXPECT_EQ (b.getFrequency(), 2000);
    EXPECT_EQ (b.getGain(), 4.0f);
    EXPECT_EQ (centreOf (b.getThumb()).x, juce::roundToInt (axes.xOf (2000.0)));

    // ...and taken once the quarter second is up.
    b.timerCallback();
    EXPECT_FALSE (b.isTimerRunning());
    EXPECT_EQ (b.getFrequency(), 3000);
    EXPECT_EQ (b.getGain(), -2.0f);
    EXPECT_EQ (centreOf (b.getThumb()), juce::Point<int> (juce::roundToInt (axes.xOf (3000.0)), juce::roundToInt (axes.yOf (-2.0))));
}

TEST_F (FilterBandOnTheCurve, TheResyncTakesTheConstrainedValueTheParameterHolds)
{
    auto& b = band (2);
    b.setQ (50.0);   // Q 0.5 .. 12
    // Until the resync the band and the tree differ: the band keeps the 50 it was given, while the
    // parameter has been limited to 12.
    EXPECT_EQ (b.getQ(), 50.0);
    EXPECT_EQ ((double) parameterValue (bandOf (channel, 2), "Q"), 12.0);

    b.timerCallback();
    EXPECT_EQ (b.getQ(), 12.0);
}

TEST_F (FilterBandOnTheCurve, AFreeSlotHasAHiddenHandleThatShowsWhenItBecomesAPeak)
{
    auto& b = band (9);
    EXPECT_FALSE (b.getThumb().isVisible());

    setParameter (bandOf (channel, 9), "T", 8);
    EXPECT_EQ (b.getType(), 8);
    EXPECT_TRUE (b.getThumb().isVisible());
}

//==============================================================================
TEST (FilterBand, InCoefficientModeDrawsTheFiveCoefficientsAndIgnoresTypeFrequencyGainAndQ)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto node = bandWithCoefficients (fixture, { { "coef48", "[1.02, -1.9, 0.9, -1.88, 0.91]" } });
    // Makes the design differ from the coefficients: near 30 Hz these give about 0.02 / 0.03, or
    // -3.5 dB, where a 9 dB boost would be positive.
    setParameter (node, "G", 9.0);
    FilterBand band (node, fixture.service, nullptr, nullptr, true);

    EXPECT_EQ (band.getSampleRate(), 48000.0);

    // The text lists b0, b1, b2, a1, a2; a0 is not in it and counts as 1.
    for (const double f : { 30.0, 300.0, 3000.0, 15000.0 })
        EXPECT_NEAR (band.getMagnitudeDb (f), magnitudeDbOf (1.02, -1.9, 0.9, 1.0, -1.88, 0.91, f, 48000.0), 1e-4) << f;
}

TEST (FilterBand, InCoefficientModeFallsBackToTheDesignWithoutFiveCoefficients)
{
    auto fixture = tavra::test::loadFixtureDevice();

    // An empty array, one number too few, and text that does not parse.
    for (const auto* text : { "[]", "[1, 0, 0, 0]", "not json" })
    {
        auto node = bandWithCoefficients (fixture, { { "coef44_1", text } });
        setParameter (node, "G", 9.0);   // a peak at 100 Hz
        FilterBand band (node, fixture.service, nullptr, nullptr, true);

        EXPECT_NEAR (band.getMagnitudeDb (100.0), 9.0, 0.01) << text;
    }
}

TEST (FilterBand, ReadsCoefficientNumbersOfAnyLengthWithoutOverflow)
{
    auto fixture = tavra::test::loadFixtureDevice();

    // b0 written out in 25 digits and a2 in exponent form are the same 10^24: the gain is that of b0 / a2, 0 dB.
    auto node = bandWithCoefficients (fixture, { { "coef48", "[1000000000000000000000000, 0, 0, 0, 1e24]" } });
    FilterBand band (node, fixture.service, nullptr, nullptr, true);
    EXPECT_NEAR (band.getMagnitudeDb (1000.0), 0.0, 0.01);

    // Not finite or nested beyond bounds: no coefficients, so the band's design is drawn.
    for (const auto* text : { "[1e999, 0, 0, 0, 0]", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]" })
    {
        // 1e999 is beyond the range of a double. The 9 dB set below tells the design apart from a
        // flat response.
        auto other = bandWithCoefficients (fixture, { { "coef48", text } });
        setParameter (other, "G", 9.0);   // a peak at 100 Hz
        FilterBand designed (other, fixture.service, nullptr, nullptr, true);
        EXPECT_NEAR (designed.getMagnitudeDb (100.0), 9.0, 0.01) << text;
    }
}

TEST (FilterBand, AnEmptyCoefficientTextIsLoggedAndThePreviousCoefficientsStay)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto node = bandWithCoefficients (fixture, { { "coef44_1", "[0.5, 0, 0, 0, 0]" } });
    FilterBand band (node, fixture.service, nullptr, nullptr, true);
    // Only b0 is non-zero, so the gain is the same at every frequency: 20 log10 (0.5) = -6.02 dB.
    ASSERT_NEAR (band.getMagnitudeDb (1000.0), -6.02, 0.01);

    tavra::test::LogCapture log;
    setParameter (node, "coef44_1", "");

    EXPECT_TRUE (log.contains ("FilterBand Error: Empty coef data!"));
    EXPECT_NEAR (band.getMagnitudeDb (1000.0), -6.02, 0.01);
}

TEST (FilterBand, TakesTheSampleRateOfItsFirstCoefficientParameter)
{
    auto fixture = tavra::test::loadFixtureDevice();

    struct Case { std::initializer_list<std::pair<const char*, const char*>> coefficients; double rate; };

    // An underscore stands for the decimal point, so 88_2 gives 88200 Hz, and it wins over the
    // coef48 after it. With no coefficient parameter the rate is 44100 Hz. The rate is read even
    // though coefficient mode is off.
    for (const auto& c : { Case { { { "coef96", "[1, 0, 0, 0, 0]" } }, 96000.0 },
                           Case { { { "coef88_2", "[1, 0, 0, 0, 0]" }, { "coef48", "[1, 0, 0, 0, 0]" } }, 88200.0 },
                           Case { {}, 44100.0 } })
    {
        FilterBand band (bandWithCoefficients (fixture, c.coefficients), fixture.service, nullptr, nullptr, false);
        EXPECT_EQ (band.getSampleRate(), c.rate);
    }
}

TEST (FilterBand, WithoutAFrequencyParameterIsFlat)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto node = bandOf (channelOf (fixture), 1).createCopy();
    // With a frequency, this gain would show at 100 Hz, so the exact 0 below comes from the
    // missing parameter.
    setParameter (node, "G", 9.0);
    node.removeChild (shared::tree::findChildParameter (node, "F"), nullptr);

    FilterBand band (node, fixture.service, nullptr, nullptr, false);
    EXPECT_EQ (band.getMagnitudeDb (100.0), 0.0);
}

TEST (FilterBand, ShelvesLabelTheirHandles)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto node = bandOf (channelOf (fixture), 1);

    // Types 4 and 5 share one label, 6 and 7 the other. Naming std::pair in the first entry lets
    // the list's element type be deduced for the rest.
    for (const auto& [type, text] : { std::pair { 4, "LS" }, { 5, "LS" }, { 6, "HS" }, { 7, "HS" } })
    {
        setParameter (node, "T", type);
        FilterBand band (node, fixture.service, nullptr, nullptr, false);
        EXPECT_EQ (band.getThumb().getLabel().getText(), text);
    }
}
