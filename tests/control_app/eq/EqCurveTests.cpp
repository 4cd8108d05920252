/*
 * Checks the EQ curve component against hand-worked pixel positions, textbook filter magnitudes
 * and a fixture device whose parameters live in a juce::ValueTree. Most tests change parameters in
 * the tree, size the curve and hand it a channel with setChannel, which builds the bands and makes
 * the first selection. Values set before setChannel test how the curve is built; values set after
 * it test how the curve follows the tree. Results are read back from the navigation list, the
 * selection, the handles and the sum path, which has one point for each pixel column of the plot.
 */
#include "control_app/eq/EqCurve.h"

#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/colours/EqColourIds.h"
#include "tests/control_app/eq/EqTestSupport.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavra::test::eq;
using shared::ui::EqCurveAxes;

namespace
{
    //==============================================================================
    struct AxisCase
    {
        // Pixels are those of the whole component, margin included, with y growing downwards: x =
        // margin + plotWidth * ln (f / 18) / ln (22000 / 18) and y = margin + (16 - gain) *
        // plotHeight / 32.
        int width, height;
        bool labels;
        double frequency, gain;
        double x, y;
    };

    class EqCurveAxesOf : public testing::TestWithParam<AxisCase> {};

    //==============================================================================
    /** The fixture's LEFT channel with its bands 16..19 as low shelf, high shelf, high shelf, 2nd-order high
        shelf: bands 0..7 are peaking (50 Hz .. 6.4 kHz), 8..15 free slots.
    */
    class EqCurveOnShelvesBeyondTheLimit : public testing::Test
    {
    protected:
        // The types and frequencies go into the tree before setChannel, so the bands are built
        // with them. The callback is also set first, because binding already selects a band and
        // that first report must be recorded.
        EqCurveOnShelvesBeyondTheLimit()
        {
            // Three of the four bands are high shelves, so that 18 and 19 show what happens to
            // those after the first.
            const int types[] { 4, 6, 6, 7 };
            const int frequencies[] { 40, 12800, 15000, 16000 };

            for (int i = 0; i < 4; ++i)
            {
                setParameter (bandOf (channel, 16 + i), "T", types[i]);
                setParameter (bandOf (channel, 16 + i), "F", frequencies[i]);
            }

            curve.setBounds (0, 0, 1260, 400);
            curve.onBandSelected = [this] (int index) { reported.add (index); };
            curve.setChannel (channel, fixture.service, undoManager);
        }

        // Gives the band indexes in list order, which is not the order of stepping: the list
        // includes free slots, while next and previous go by frequency and skip them.
        juce::Array<int> navigationIndexes() const
        {
            juce::Array<int> indexes;

            for (auto* band : curve.getNavigationList())
                indexes.add (band->getIndex());

            return indexes;
        }

        // Gives -1 when nothing is selected; no band has that index, so a lost selection fails the
        // comparison instead of dereferencing null.
        int selectedIndex() const
        {
            return curve.getSelectedBand() != nullptr ? curve.getSelectedBand()->getIndex() : -1;
        }

        // Searches by the device's band index, since a band's position in the curve differs from
        // it once the curve skips a band. The reference is good only until the curve rebuilds its
        // bands, so fetch it again after a change of type or mode.
        FilterBand& band (int index) const
        {
            for (int i = 0; i < curve.getNumBands(); ++i)
                if (curve.getBand (i)->getIndex() == index)
                    return *curve.getBand (i);

            throw std::runtime_error ("no such band");
        }

        // The order of these members matters: channel is taken from fixture, and curve is
        // destroyed before the undo manager, the channel and the device it was given.
        tavra::test::FixtureDevice fixture = tavra::test::loadFixtureDevice();
        juce::ValueTree channel = channelOf (fixture);
        std::shared_ptr<juce::UndoManager> undoManager = std::make_shared<juce::UndoManager>();
        EqCurve curve { true };
        juce::Array<int> reported;
    };

    //==============================================================================
    /** The magnitude of a band as the RBJ cookbook (second order) and the bilinear first-order sections
        give it. The device's first-order shelves have a shape of their own; the tests use them at 0 dB only.
    */
    double textbookBandDb (int type, double f0, double gainDb, double q, double fs, double f)
    {
        // w0 is the band's frequency in radians per sample. A larger q makes alpha smaller and the
        // band narrower.
        const auto pi = juce::MathConstants<double>::pi;
        const auto w0 = 2.0 * pi * f0 / fs;
        const auto cosW = std::cos (w0);
        const auto alpha = std::sin (w0) / (2.0 * q);
        // A is the square root of the linear gain: 6 dB gives 10^0.15 = 1.413, whose square is
        // 1.995. A peak multiplies alpha by A above and divides it by A below, so its centre
        // reaches A * A.
        const auto A = std::pow (10.0, gainDb / 40.0);
        // The tangent warps the corner in advance, so that the bilinear transform puts it back on
        // f0 exactly; at f0 = fs / 4, K is 1.
        const auto K = std::tan (pi * f0 / fs);
        const auto sq = 2.0 * std::sqrt (A) * alpha;

        switch (type)
        {
            // Numerator first, then denominator, not divided by the leading denominator term; a
            // first-order section leaves both last terms at zero. At 0 Hz this low-pass gives 2K /
            // 2K, which is 0 dB, while the high-pass of case 2 has 1 - 1 = 0 on top.
            case 0:  return magnitudeDbOf (K, K, 0.0, K + 1.0, K - 1.0, 0.0, f, fs);
            case 1:  return magnitudeDbOf ((1.0 - cosW) / 2.0, 1.0 - cosW, (1.0 - cosW) / 2.0, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha, f, fs);
            case 2:  return magnitudeDbOf (1.0, -1.0, 0.0, K + 1.0, K - 1.0, 0.0, f, fs);
            case 3:  return magnitudeDbOf ((1.0 + cosW) / 2.0, -(1.0 + cosW), (1.0 + cosW) / 2.0, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha, f, fs);
            case 4:
            case 6:
                // The 0 dB returned below is right only for a flat shelf, so any other gain fails
                // the test here rather than giving a wrong expected sum.
                EXPECT_EQ (gainDb, 0.0) << "first-order shelves are checked flat only";
                return 0.0;
            case 5:
                return magnitudeDbOf (A * ((A + 1.0) - (A - 1.0) * cosW + sq), 2.0 * A * ((A - 1.0) - (A + 1.0) * cosW),
                                      A * ((A + 1.0) - (A - 1.0) * cosW - sq),
                                      (A + 1.0) + (A - 1.0) * cosW + sq, -2.0 * ((A - 1.0) + (A + 1.0) * cosW),
                                      (A + 1.0) + (A - 1.0) * cosW - sq, f, fs);
            case 7:
                return magnitudeDbOf (A * ((A + 1.0) + (A - 1.0) * cosW + sq), -2.0 * A * ((A - 1.0) + (A + 1.0) * cosW),
                                      A * ((A + 1.0) + (A - 1.0) * cosW - sq),
                                      (A + 1.0) - (A - 1.0) * cosW + sq, 2.0 * ((A - 1.0) - (A + 1.0) * cosW),
                                      (A + 1.0) - (A - 1.0) * cosW - sq, f, fs);
            case 8:
                return magnitudeDbOf (1.0 + alpha * A, -2.0 * cosW, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cosW, 1.0 - alpha / A, f, fs);
            case 14:
                // Minus infinity swallows whatever finite amounts the other bands add to the sum.
                return -std::numeric_limits<double>::infinity();
            default:
                // Free slots (type 11) end up here and add nothing.
                return 0.0;
        }
    }

    /** The points of a path, in order. */
    std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
    {
        // Keeps only start points and line ends. Quadratic and cubic segments would be dropped, so
        // this suits paths made of straight lines.
        std::vector<juce::Point<float>> points;

        for (juce::Path::Iterator it (path); it.next();)
            if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
                points.push_back ({ it.x1, it.y1 });

        return points;
    }

    int visibleThumbs (const EqCurve& curve)
    {
        // isVisible reads the component's own flag, so the curve needs no window. The cast leaves
        // out children that are not handles, such as the overlay of a disabled curve.
        int visible = 0;

        for (auto* child : curve.getChildren())
            visible += dynamic_cast<FilterBand::Thumb*> (child) != nullptr && child->isVisible() ? 1 : 0;

        return visible;
    }
}

//==============================================================================
TEST_P (EqCurveAxesOf, MapsFrequencyAndGainToPixelsAndBack)
{
    // Each direction is checked against the same fixed numbers, not against the other, so matching
    // errors cannot cancel out. The frequency tolerance is relative because a pixel on a
    // logarithmic axis is a constant ratio: 7.108 / 1209.6 = 0.0059, or about 0.6 % per pixel at
    // the widest size.
    const auto& c = GetParam();
    EqCurve curve (c.labels);
    curve.setBounds (0, 0, c.width, c.height);
    const auto& axes = curve.getAxes();

    EXPECT_NEAR (axes.xOf (c.frequency), c.x, 1e-3);
    EXPECT_NEAR (axes.yOf (c.gain), c.y, 1e-3);
    EXPECT_NEAR (axes.frequencyAt (c.x), c.frequency, c.frequency * 1e-6);
    EXPECT_NEAR (axes.gainAt (c.y), c.gain, 1e-6);
}

// The third case takes the geometric mean of the axis ends, which lies halfway: 25.2 + 604.8 =
// 630. The fourth lies a quarter of the way along, 25.2 + 302.4 = 327.6, and its 8 dB are 25.2 + 8
// * 349.6 / 32 = 112.6 down.
INSTANTIATE_TEST_SUITE_P (EqCurve, EqCurveAxesOf, testing::Values (
    // 1260 wide with labels: margin 1260 / 50 = 25.2, plot 1209.6 x 349.6
    AxisCase { 1260, 400, true, 18.0, 16.0, 25.2, 25.2 },
    AxisCase { 1260, 400, true, 22000.0, -16.0, 1234.8, 374.8 },
    AxisCase { 1260, 400, true, std::sqrt (18.0 * 22000.0), 0.0, 630.0, 200.0 },
    AxisCase { 1260, 400, true, 18.0 * std::pow (22000.0 / 18.0, 0.25), 8.0, 327.6, 112.6 },
    // without labels the plot is the whole component
    AxisCase { 600, 200, false, 18.0, 0.0, 0.0, 100.0 },
    AxisCase { 600, 200, false, 22000.0, -8.0, 600.0, 150.0 },
    // narrow: the margin is at least 15
    AxisCase { 300, 100, true, 18.0, 16.0, 15.0, 15.0 },
    AxisCase { 300, 100, true, 22000.0, 4.0, 285.0, 41.25 }));

// The positions are indexes into gridFrequencies, so the joined string pins both tables and the
// formatting at once, including the change of unit at exactly 1000 Hz.
TEST (EqCurve, LabelsFrequenciesInHertzBelowOneKilohertzAndInKilohertzAbove)
{
    juce::StringArray labels;

    for (auto position : EqCurveAxes::labelledGridPositions)
        labels.add (EqCurveAxes::frequencyLabel (EqCurveAxes::gridFrequencies[(size_t) position]));

    EXPECT_EQ (labels.joinIntoString (" "), "20 30 40 50 60 80 100 200 300 400 500 800 1k 2k 3k 4k 5k 6k 8k 10k 20k");
}

TEST (EqCurve, WithoutLabelsHasNoMarginAndDrawsNoText)
{
    // With labels this width would have a margin of 800 / 50 = 16.
    EqCurve curve (false);
    curve.setBounds (0, 0, 800, 300);
    EXPECT_EQ (curve.getAxes().margin, 0.0f);
    EXPECT_EQ (curve.getName(), "EqComponent");
}

//==============================================================================
TEST_F (EqCurveOnShelvesBeyondTheLimit, ListsTheLowShelfFirstThenTheBandsBelowTheLimitThenTheHighShelf)
{
    EXPECT_EQ (curve.getBandLimit(), 16);
    // Of the three high shelves only the first, 17, gets a place at the end. The free slots 8 to
    // 15 keep theirs.
    EXPECT_EQ (navigationIndexes(), juce::Array<int> ({ 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17 }));
    EXPECT_EQ (selectedIndex(), 16);
    EXPECT_TRUE (band (16).getThumb().isSelected());
    // This report came from setChannel in the fixture's constructor; nothing has been selected by
    // hand.
    EXPECT_EQ (reported.getLast(), 16);

    // All twenty bands count in the sum; 18 and 19 have no handle on the curve.
    EXPECT_EQ (curve.getNumBands(), 20);
    EXPECT_EQ (band (18).getThumb().getParentComponent(), nullptr);
    EXPECT_EQ (band (19).getThumb().getParentComponent(), nullptr);

    // Free slots are listed with hidden handles; shelves carry their labels.
    EXPECT_FALSE (band (8).getThumb().isVisible());
    EXPECT_TRUE (band (0).getThumb().isVisible());
    EXPECT_EQ (band (16).getThumb().getLabel().getText(), "LS");
    EXPECT_EQ (band (17).getThumb().getLabel().getText(), "HS");
}

TEST_F (EqCurveOnShelvesBeyondTheLimit, NextBandStepsUpInFrequencyOverShownHandlesAndWrapsFromTheHighestToTheLowest)
{
    // From the low shelf at 40 Hz: the peaks at 50 Hz .. 6.4 kHz, the high shelf at 12.8 kHz (the free
    // slots in between have no handle), then round to the low shelf.
    const int expected[] { 0, 1, 2, 3, 4, 5, 6, 7, 17, 16, 0 };

    for (auto index : expected)
    {
        // An assertion, because each step starts from the band the one before it reached.
        ASSERT_TRUE (curve.selectNextBand());
        EXPECT_EQ (selectedIndex(), index);
        EXPECT_TRUE (band (index).getThumb().isSelected());
    }
}

TEST_F (EqCurveOnShelvesBeyondTheLimit, PreviousBandStepsDownInFrequencyAndWrapsFromTheLowestToTheHighest)
{
    // The start is the low shelf at 40 Hz, the lowest handle, so the very first step already wraps
    // to 12.8 kHz.
    const int expected[] { 17, 7, 6, 5, 4, 3, 2, 1, 0, 16, 17 };

    for (auto index : expected)
    {
        ASSERT_TRUE (curve.selectPreviousBand());
        EXPECT_EQ (selectedIndex(), index);
    }

    // Only the taken band's handle stays selected.
    int selectedHandles = 0;

    // Goes over all the bands, including those without a handle on the curve, so a stale selection
    // cannot hide there.
    for (int i = 0; i < curve.getNumBands(); ++i)
        selectedHandles += curve.getBand (i)->getThumb().isSelected() ? 1 : 0;

    EXPECT_EQ (selectedHandles, 1);
}

TEST_F (EqCurveOnShelvesBeyondTheLimit, NavigatingBeginsANewUndoTransactionSoEachBandsEditsUndoApart)
{
    // juce::UndoManager gathers edits into one transaction until a new one is begun. Without a new
    // one at each step, the single undo below would take back the gain of band 0 together with
    // that of band 1.
    curve.selectNextBand();
    curve.getSelectedBand()->setGain (3.0f);
    curve.selectNextBand();
    curve.getSelectedBand()->setGain (-2.0f);

    undoManager->undo();
    EXPECT_EQ ((double) parameterValue (bandOf (channel, 1), "G"), 0.0);
    EXPECT_EQ ((double) parameterValue (bandOf (channel, 0), "G"), 3.0);
}

TEST_F (EqCurveOnShelvesBeyondTheLimit, AddBandSelectsTheFirstFreeSlotBelowTheLimitAndChangesNothing)
{
    // Adding only moves the selection to a slot: its type stays 11 and the undo history stays
    // empty.
    curve.addBand();

    EXPECT_EQ (selectedIndex(), 8);
    EXPECT_TRUE (band (8).getThumb().isSelected());
    EXPECT_EQ ((int) parameterValue (bandOf (channel, 8), "T"), 11);
    EXPECT_FALSE (undoManager->canUndo());
}

TEST_F (EqCurveOnShelvesBeyondTheLimit, AddBandDoesNothingWhenNoSlotBelowTheLimitIsFree)
{
    // Fills the free slots while the curve is bound, which leaves the selection on the low shelf.
    for (int i = 8; i < 16; ++i)
        setParameter (bandOf (channel, i), "T", 8);

    ASSERT_EQ (selectedIndex(), 16);
    curve.addBand();
    EXPECT_EQ (selectedIndex(), 16);
}

TEST_F (EqCurveOnShelvesBeyondTheLimit, RemoveBandLeavesShelvesAndFreeSlotsAlone)
{
    // Removal must refuse both kinds without an undo entry, since an empty transaction here would
    // cost the user an undo that does nothing.
    curve.removeSelectedBand();   // the low shelf
    EXPECT_EQ ((int) parameterValue (bandOf (channel, 16), "T"), 4);
    EXPECT_EQ (selectedIndex(), 16);

    curve.addBand();              // a free slot
    curve.removeSelectedBand();
    EXPECT_EQ ((int) parameterValue (bandOf (channel, 8), "T"), 11);
    EXPECT_EQ (selectedIndex(), 8);
    EXPECT_FALSE (undoManager->canUndo());
}

TEST_F (EqCurveOnShelvesBeyondTheLimit, RemoveBandFreesAPeakAndSelectsTheNearestBandInFrequencyThatIsNotFree)
{
    // Calls the handle's callback directly in place of a mouse press. In hertz band 2 is 200 away
    // and band 4 is 400 away; in octaves they are equally far, and the lower one is expected.
    band (3).getThumb().onPressed (band (3).getThumb());   // 400 Hz; neighbours 200 Hz and 800 Hz
    ASSERT_EQ (selectedIndex(), 3);

    curve.removeSelectedBand();

    EXPECT_EQ ((int) parameterValue (bandOf (channel, 3), "T"), 11);
    EXPECT_FALSE (band (3).getThumb().isVisible());
    EXPECT_EQ (selectedIndex(), 2);
    EXPECT_TRUE (band (2).getThumb().isSelected());

    // The undo writes to the tree only; the handle reappears because the curve listens to the
    // tree.
    undoManager->undo();
    EXPECT_EQ ((int) parameterValue (bandOf (channel, 3), "T"), 8);
    EXPECT_TRUE (band (3).getThumb().isVisible());
}

TEST_F (EqCurveOnShelvesBeyondTheLimit, ATypeChangeToAShelfFromElsewhereRebuildsTheBands)
{
    // The band reporting the change is replaced inside its own report; it must outlive that call.
    setParameter (bandOf (channel, 16), "T", 8);
    // With 16 turned into a peak, 17 becomes the low shelf that leads the list and takes the
    // selection, and 18 moves up as the first high shelf.
    setParameter (bandOf (channel, 17), "T", 5);

    EXPECT_EQ (navigationIndexes().getFirst(), 17);
    EXPECT_EQ (selectedIndex(), 17);
    EXPECT_EQ (navigationIndexes().getLast(), 18);

    // Runs whatever the rebuild posted for later, then makes sure the new bands are still in
    // place.
    tavra::test::pumpPostedMessages();
    EXPECT_EQ (curve.getNumBands(), 20);
}

//==============================================================================
TEST (EqCurve, AnEmptyBandListHasNoCurrentBandDrawsNoHandleAndNavigatesNowhere)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto channel = channelOf (fixture);

    // Counts down, because removing a child moves the later ones to lower indexes.
    for (int i = channel.getNumChildren(); --i >= 0;)
        if (channel.getChild (i).hasType (ids::Band))
            channel.removeChild (i, nullptr);

    EqCurve curve (true);
    curve.setBounds (0, 0, 1260, 400);
    curve.setChannel (channel, fixture.service, nullptr);

    // Without bands the calls below must do nothing at all rather than reach for a selected band.
    EXPECT_EQ (curve.getSelectedBand(), nullptr);
    EXPECT_EQ (curve.getNumChildComponents(), 0);
    EXPECT_FALSE (curve.selectNextBand());
    EXPECT_FALSE (curve.selectPreviousBand());
    curve.addBand();
    curve.removeSelectedBand();
    EXPECT_EQ (curve.getSelectedBand(), nullptr);

    // A flat line at 0 dB.
    for (auto point : pointsOf (curve.getSumPath()))
        ASSERT_FLOAT_EQ (point.y, 200.0f);
}

TEST (EqCurve, InCoefficientModeNoHandleShowsAndNavigationLeavesTheSelectionWhereItIs)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto channel = channelOf (fixture);
    // Set before binding, so the curve is built in coefficient mode from the start. The test after
    // this one switches the mode on a bound curve.
    setParameter (channel, "coefMd", 1);

    EqCurve curve (true);
    curve.setBounds (0, 0, 1260, 400);
    curve.setChannel (channel, fixture.service, nullptr);

    EXPECT_TRUE (curve.isCoefficientMode());
    EXPECT_EQ (curve.getNavigationList().size(), 16u);   // no band beyond the limit
    EXPECT_EQ (visibleThumbs (curve), 0);
    ASSERT_NE (curve.getSelectedBand(), nullptr);
    // No shelf leads the list in this mode, so the first selection is band 0. Stepping fails
    // because it moves only over handles that are shown.
    EXPECT_EQ (curve.getSelectedBand()->getIndex(), 0);

    EXPECT_FALSE (curve.selectNextBand());
    EXPECT_FALSE (curve.selectPreviousBand());
    EXPECT_EQ (curve.getSelectedBand()->getIndex(), 0);
}

TEST (EqCurve, ACoefficientModeChangeRebuildsTheBands)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto channel = channelOf (fixture);

    EqCurve curve (true);
    curve.setBounds (0, 0, 1260, 400);
    curve.setChannel (channel, fixture.service, nullptr);
    ASSERT_EQ (visibleThumbs (curve), 10);   // 8 peaks and two shelves

    // Only the tree is written; the curve has to notice the change and rebuild by itself, in both
    // directions.
    setParameter (channel, "coefMd", 1);
    EXPECT_TRUE (curve.isCoefficientMode());
    EXPECT_EQ (visibleThumbs (curve), 0);

    setParameter (channel, "coefMd", 0);
    EXPECT_FALSE (curve.isCoefficientMode());
    EXPECT_EQ (visibleThumbs (curve), 10);
}

TEST (EqCurve, ABandMarkedInvisibleIsSkippedOutsideCoefficientModeAndKeptInIt)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto channel = channelOf (fixture);
    // The fixture's band has no such parameter, so it is appended as a new child before the curve
    // is built.
    bandOf (channel, 2).appendChild (juce::ValueTree (ids::param, { { ids::name, "Visible" }, { ids::value, 0 } }), nullptr);

    EqCurve curve (false);
    curve.setBounds (0, 0, 600, 200);
    curve.setChannel (channel, fixture.service, nullptr);
    EXPECT_EQ (curve.getNumBands(), 19);

    // The mode change rebuilds the bands, and the marked one is then taken in, bringing the count
    // from 19 back to 20.
    setParameter (channel, "coefMd", 1);
    EXPECT_EQ (curve.getNumBands(), 20);
}

TEST (EqCurve, SumsTheBandsAsTheTextbookFormulasGiveThemWithinAHundredthOfADecibel)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto channel = channelOf (fixture);

    // The table covers the low-pass, high-pass, shelf and peak types. The first-order shelves,
    // types 4 and 6, stay at 0 dB because textbookBandDb knows no other gain for them.
    struct Setting { int index, type, frequency; double gain, q; };
    const Setting settings[] {
        { 0, 8, 100, 6.0, 1.5 },     { 1, 8, 1000, -4.5, 4.0 },  { 2, 8, 6000, 3.0, 0.7 },
        { 3, 5, 150, 4.0, 0.71 },    { 4, 7, 8000, -3.0, 0.71 }, { 5, 3, 200, 0.0, 0.71 },
        { 6, 0, 12000, 0.0, 2.0 },   { 7, 2, 40, 0.0, 2.0 },     { 10, 1, 15000, 0.0, 0.8 },
        { 16, 4, 40, 0.0, 0.71 },    { 17, 6, 12800, 0.0, 0.71 },
        { 19, 7, 5000, 6.0, 0.71 },  // beyond the limit and the shelves: no handle, but in the sum
    };

    for (const auto& s : settings)
    {
        const auto band = bandOf (channel, s.index);
        setParameter (band, "T", s.type);
        setParameter (band, "F", s.frequency);
        setParameter (band, "G", s.gain);
        setParameter (band, "Q", s.q);
    }

    EqCurve curve (true);
    curve.setBounds (0, 0, 1260, 400);
    curve.setChannel (channel, fixture.service, nullptr);

    const auto points = pointsOf (curve.getSumPath());
    const double margin = 25.2, plotWidth = 1209.6, plotHeight = 349.6;
    // One point for each whole column: 1209.6 is cut to 1209. Asserted, because the columns
    // computed below index into this list.
    ASSERT_EQ (points.size(), 1209u);

    for (const double target : { 20.0, 40.0, 63.0, 100.0, 150.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 6000.0,
                                 8000.0, 12000.0, 16000.0, 20000.0 })
    {
        // Compares at the frequency of the nearest whole column, not at the target, so rounding to
        // pixels does not count as an error. For 1000 Hz the position is 683.6, so column 684 is
        // read, which stands for about 1002 Hz.
        const auto column = (int) std::lround (std::log (target / 18.0) / std::log (22000.0 / 18.0) * plotWidth);
        const auto frequency = 18.0 * std::exp (column / plotWidth * std::log (22000.0 / 18.0));

        double expected = 0.0;

        for (int i = 0; i < 20; ++i)
        {
            // Reads the values back from the tree, so bands missing from the table count with the
            // fixture's own settings.
            const auto band = bandOf (channel, i);
            expected += textbookBandDb ((int) parameterValue (band, "T"), (int) parameterValue (band, "F"),
                                        (float) (double) parameterValue (band, "G"), (float) (double) parameterValue (band, "Q"),
                                        44100.0, frequency);
        }

        // The gain axis solved for decibels: y = 25.2 gives 16 dB and y = 200 gives 0 dB.
        const auto drawn = 16.0 - ((double) points[(size_t) column].y - margin) * 32.0 / plotHeight;
        EXPECT_FLOAT_EQ (points[(size_t) column].x, (float) (column + margin));
        EXPECT_NEAR (drawn, expected, 0.01) << "at " << frequency << " Hz";
    }
}

TEST (EqCurve, AMutingBandDrawsTheSumFarBelowTheAxisButNeverAtInfinity)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto channel = channelOf (fixture);
    setParameter (bandOf (channel, 0), "T", 14);

    EqCurve curve (false);
    curve.setBounds (0, 0, 600, 200);
    curve.setChannel (channel, fixture.service, nullptr);

    const auto points = pointsOf (curve.getSumPath());
    ASSERT_EQ (points.size(), 600u);

    for (auto point : points)
    {
        ASSERT_TRUE (std::isfinite (point.y));
        // The component is 200 high, so the line must run below its bottom edge and still be
        // finite; an infinite coordinate would spoil the path's bounds.
        EXPECT_GT (point.y, 200.0f);
    }

    EXPECT_TRUE (curve.getSumPath().getBounds().isFinite());
}

TEST (EqCurve, APlotNoWiderThanItsMarginsHasNoSumPath)
{
    auto fixture = tavra::test::loadFixtureDevice();
    EqCurve curve (true);
    // The margins use up the full width and leave a plot of 0 pixels, so there is no column to
    // compute a point for.
    curve.setBounds (0, 0, 30, 200);   // margin 15 on each side
    curve.setChannel (channelOf (fixture), fixture.service, nullptr);

    EXPECT_TRUE (curve.getSumPath().isEmpty());
    EXPECT_TRUE (curve.getFillPath().isEmpty());
}

TEST (EqCurve, ADisabledCurveShowsABlurredFlatLineOverADarkenedBackgroundAndIgnoresTheMouse)
{
    shared::ui::TeskDarkLookAndFeel lookAndFeel;
    // Declared after lookAndFeel, so the default is put back before the object it points to is
    // destroyed.
    tavra::test::ScopedDefaultLookAndFeel inForce (lookAndFeel);
    auto fixture = tavra::test::loadFixtureDevice();
    auto channel = channelOf (fixture);
    setParameter (bandOf (channel, 1), "G", 10.0);

    EqCurve curve (true);
    curve.setBounds (0, 0, 1260, 400);
    curve.setChannel (channel, fixture.service, nullptr);
    ASSERT_GT (visibleThumbs (curve), 0);

    curve.setEnabled (false);

    ASSERT_NE (curve.getOverlay(), nullptr);
    EXPECT_EQ (curve.getOverlay()->getBounds(), curve.getLocalBounds());
    // JUCE paints children in order, so the last one lies on top of the others.
    EXPECT_EQ (curve.getChildren().getLast(), curve.getOverlay());
    EXPECT_EQ (visibleThumbs (curve), 0);

    bool interceptsSelf = true, interceptsChildren = true;
    curve.getInterceptsMouseClicks (interceptsSelf, interceptsChildren);
    EXPECT_FALSE (interceptsSelf);
    EXPECT_FALSE (interceptsChildren);

    // The line goes flat at 0 dB in spite of the 10 dB on band 1, so a disabled curve does not
    // show the device's settings.
    for (auto point : pointsOf (curve.getSumPath()))
        ASSERT_FLOAT_EQ (point.y, 200.0f);

    // Darkened: the picture's background is darker than the enabled curve's.
    const auto picture = curve.getOverlay()->getImage();
    const auto enabledBackground = curve.findColour (shared::ui::eqCurveBackgroundColourId, true);
    // Pixel (5, 5) lies in the 25.2 pixel margin, away from the flat line and its blur.
    EXPECT_LT (picture.getPixelAt (5, 5).getBrightness(), enabledBackground.getBrightness());

    curve.setEnabled (true);
    EXPECT_EQ (curve.getOverlay(), nullptr);
    EXPECT_EQ (visibleThumbs (curve), 10);
    // Column 300 stands for about 105 Hz, close to the centre of the peak; smaller y means more
    // gain.
    EXPECT_LT (pointsOf (curve.getSumPath())[300].y, 200.0f);   // the 10 dB at 100 Hz is back
}
