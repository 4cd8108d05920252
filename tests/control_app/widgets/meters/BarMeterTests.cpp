/*
 * Checks the level meters and the level history: conversion of meter words to dB, the fall of the
 * bar frame by frame, repaints, colours, the number, layout and scale. A level goes in through
 * setTargetDb(), and the displayed level moves towards it only when a frame is stepped. Tests
 * either step frames by hand with stepFrames(), which makes the counts exact, or pump messages and
 * let the shared MeterFrameClock drive the meters. The bar spans 66 dB, from 0 down to -66, while
 * silence is -128, so a level can go on falling after the bar is empty.
 */
#include "control_app/widgets/meters/ExtendedMeterComponent.h"
#include "control_app/widgets/meters/MeterComponent.h"
#include "control_app/widgets/meters/MeterTimeLineComponent.h"
#include "control_app/widgets/meters/MixerWindowMeterComponent.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/colours/MeterColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "tests/support/control_app/MeterTestSupport.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <limits>

using namespace tavra::test;
using namespace shared::ui;

namespace
{
    struct BarMeterTest : ::testing::Test
    {
        // Must stand before the scoped default that refers to it, so that it is destroyed after
        // the default has been given up.
        TeskDarkLookAndFeel lookAndFeel;
        ScopedDefaultLookAndFeel scoped { lookAndFeel };
    };

    // Lit height h: the lower 92 % of a 264 px bar reach up to 242 px.
    constexpr int barHeight = 264;
}

TEST (MeterLevel, ConvertsMeterWordsToDbInDoublePrecisionWithTheSilenceFloor)
{
    struct Case { double word; double db; };
    // The expected level is 20 * log10 (word / 65535), with the word cut to a whole number first,
    // so 1000.9 counts as 1000. Zero has no logarithm and takes the floor of -128. Infinity is
    // treated like NaN, as silence, and is not clamped to full level as 70000 is.
    const Case cases[] {
        { 0, -128.0 }, { 1, 20.0 * std::log10 (1.0 / 65535.0) }, { 1000, 20.0 * std::log10 (1000.0 / 65535.0) },
        { 32767, 20.0 * std::log10 (32767.0 / 65535.0) }, { 65535, 0.0 },
        // From a broken peer: clamped into the range of a meter word.
        { 70000, 0.0 }, { -5, -128.0 }, { std::numeric_limits<double>::quiet_NaN(), -128.0 },
        { std::numeric_limits<double>::infinity(), -128.0 }, { 1000.9, 20.0 * std::log10 (1000.0 / 65535.0) }
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (BaseMeterComponent::meterValueToDb (c.word), c.db) << c.word;

    // Worked by hand as a check on the formula: 1000 / 65535 is about 0.01526, its logarithm about
    // -1.816, and twenty times that about -36.3 dB.
    EXPECT_NEAR (BaseMeterComponent::meterValueToDb (1000), -36.3, 0.05);
    EXPECT_DOUBLE_EQ (BaseMeterComponent::meterValueToDb (juce::var (65535)), 0.0);
    // Only a numeric var counts as a level. Text is silence even when it spells a number, and so
    // is a void var.
    EXPECT_DOUBLE_EQ (BaseMeterComponent::meterValueToDb (juce::var ("65535")), -128.0);
    EXPECT_DOUBLE_EQ (BaseMeterComponent::meterValueToDb (juce::var()), -128.0);
}

TEST_F (BarMeterTest, RisesAtOnceAndFallsOneDbAFrameSoSilenceEmptiesAFullBarIn66Frames)
{
    MeterComponent meter ("L", 0);
    // The meter keeps 33 px for itself, 8 above the bar and 25 for the label below, which leaves
    // exactly 264 px. At 66 dB that makes 4 px a dB.
    meter.setBounds (0, 0, 40, barHeight + 33);
    ASSERT_EQ (meter.getMeterArea().getHeight(), barHeight);

    meter.setTargetDb (0.0);
    stepFrames (meter, 1);
    EXPECT_EQ (meter.getDisplayedDb(), 0.0);
    EXPECT_EQ (meter.getLitHeight(), barHeight);

    meter.setTargetDb (-128.0);

    // After 65 frames the level is -65 dB, one dB above the bottom of the bar, so about 4 px are
    // still lit. The next frame reaches -66 and empties it.
    for (int frame = 1; frame <= 65; ++frame)
    {
        stepFrames (meter, 1);
        ASSERT_EQ (meter.getDisplayedDb(), -frame);
        ASSERT_GT (meter.getLitHeight(), 0) << frame;
    }

    stepFrames (meter, 1);
    EXPECT_EQ (meter.getLitHeight(), 0);

    // The level goes on down to the target and stays there.
    stepFrames (meter, 100);
    EXPECT_EQ (meter.getDisplayedDb(), -128.0);

    meter.setTargetDb (-20.0);
    stepFrames (meter, 1);
    EXPECT_EQ (meter.getDisplayedDb(), -20.0);
    // At -20 dB, 46 of the 66 dB are lit. The rise from silence took a single frame.
    EXPECT_EQ (meter.getLitHeight(), (int) (46.0 / 66.0 * barHeight));
}

TEST_F (BarMeterTest, MetersStepOnTheProgramsOneFrameClockOnlyWhileTheirLevelMoves)
{
    // Holding the clock here keeps it alive after the last meter has gone, so that it can still be
    // asked at the end whether it has stopped.
    juce::SharedResourcePointer<MeterFrameClock> clock;

    {
        MeterComponent left ("L", 0), right ("R", 1);

        // A first frame for what a meter shows at rest; silent meters need no more.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! clock->isRunning(); }));
        EXPECT_EQ (left.getFrameCounter(), 1);

        // A rise is shown at the next frame, and then the meters are still again.
        left.setTargetDb (0.0);
        right.setTargetDb (0.0);
        EXPECT_TRUE (clock->isRunning());
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! clock->isRunning(); }));
        EXPECT_EQ (left.getDisplayedDb(), 0.0);
        EXPECT_EQ (right.getDisplayedDb(), 0.0);

        // A fall takes a frame a dB, both meters on the same frames.
        left.setTargetDb (-128.0);
        right.setTargetDb (-128.0);
        // The frame at rest and the rise have used up two frames, so a count of 4 lies inside the
        // fall. That fall needs 128 frames, which is why the clock must still be running.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return left.getFrameCounter() >= 4; }));
        EXPECT_EQ (left.getFrameCounter(), right.getFrameCounter());
        EXPECT_TRUE (clock->isRunning());
    }

    // The meters were destroyed in the middle of their fall, so the clock has to stop because they
    // left and not because they came to rest.
    EXPECT_FALSE (clock->isRunning()) << "no meter left";
}

TEST_F (BarMeterTest, AsksForARepaintOfItsBarOnlyWhenTheLitHeightChanges)
{
    MeterComponent meter ("L", 0);
    meter.setBounds (0, 0, 40, barHeight + 33);
    // Lights (66 - 10.1) * 4 = 223.6, cut to 223 px. The later -10.2 gives 223.2 and so the same
    // height, while -9.0 gives 228 and needs a repaint.
    meter.setTargetDb (-10.1);
    stepFrames (meter, 1);
    const auto before = meter.getRepaintRequests();

    stepFrames (meter, 50);
    EXPECT_EQ (meter.getRepaintRequests(), before);

    // Less than a pixel (4 px a dB here): still nothing.
    meter.setTargetDb (-10.2);
    stepFrames (meter, 1);
    EXPECT_EQ (meter.getRepaintRequests(), before);

    meter.setTargetDb (-9.0);
    stepFrames (meter, 1);
    EXPECT_EQ (meter.getRepaintRequests(), before + 1);
}

TEST_F (BarMeterTest, LightsTheLower92PercentInTheFirstZoneColourAndTheRestInTheSecond)
{
    MeterComponent meter ("L", 0);
    // A bar of 100 px makes one pixel one percent, so the zones can be checked to the pixel.
    // getBottom() lies just outside the bar: bottom - 92 is the last pixel of the lower zone and
    // bottom - 93 the first of the upper one.
    meter.setBounds (0, 0, 100, 100 + 33);
    meter.setColour (meterLowerZoneColourId, juce::Colours::green);
    meter.setColour (meterOverZoneColourId, juce::Colours::red);
    meter.setTargetDb (0.0);
    stepFrames (meter, 1);

    const auto image = paint (meter);
    const auto bar = meter.getBarBounds();
    ASSERT_EQ (bar.getHeight(), 100);
    const auto x = bar.getCentreX();

    EXPECT_EQ (image.getPixelAt (x, bar.getBottom() - 1), juce::Colours::green);
    EXPECT_EQ (image.getPixelAt (x, bar.getBottom() - 92), juce::Colours::green);
    EXPECT_EQ (image.getPixelAt (x, bar.getBottom() - 93), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (x, bar.getY()), juce::Colours::red);

    // Half of the 66 dB lights 50 px, so the pixel at bottom - 51 is the first dark one. The fall
    // takes 33 frames, and 40 leave some to spare.
    meter.setTargetDb (-33.0);
    stepFrames (meter, 40);
    const auto half = paint (meter);
    EXPECT_EQ (half.getPixelAt (x, bar.getBottom() - 1), juce::Colours::green);
    EXPECT_EQ (half.getPixelAt (x, bar.getBottom() - 51), juce::Colours::black);
}

TEST_F (BarMeterTest, TheNumberRefreshesEvery12thFrameAndTakesTheTopZoneColourAboveTheLine)
{
    ExtendedMeterComponent meter ("L", 0, false);
    meter.setBounds (0, 0, 100, 400);
    auto& value = meter.getValueLabel();
    // Either colour is made legible, as small text, on the number's background where the scheme would hide it.
    const auto shown = [&] (juce::Colour c) { return legibleTextColour (c, value.findColour (juce::Label::backgroundColourId), smallTextContrast); };
    const auto overColour = shown (meter.findColour (meterOverZoneColourId));
    const auto dim = shown (ExtendedMeterComponent::dimTextColour);
    // If the two colours were the same, the colour checks below could not tell the zones apart.
    ASSERT_NE (overColour, dim);

    meter.setTargetDb (-12.7);
    stepFrames (meter, 1);
    EXPECT_EQ (value.getText(), "-12"); // empty before: shown at once, truncated toward zero

    meter.setTargetDb (-128.0);
    // Brings the count to frame 11 and the level to -22.7, with the number still waiting. Frame 12
    // takes the level to -23.7, which is shown cut to -23.
    stepFrames (meter, 10);
    EXPECT_EQ (value.getText(), "-12");
    stepFrames (meter, 1);   // frame 12
    EXPECT_EQ (value.getText(), "-23");

    // From silence the number steps down to -128 (every 12th frame), long after the bar is empty.
    stepFrames (meter, 12 * 10);
    EXPECT_EQ (meter.getLitHeight(), 0);
    EXPECT_EQ (value.getText(), "-128");
    EXPECT_EQ (value.findColour (juce::Label::textColourId), dim);

    struct Case { double db; bool overColoured; };
    // The zones meet at 92 % of 66 dB, which is about -5.3 dB. So -3 lies above the line and -6
    // below it.
    for (const auto& c : { Case { 0.0, true }, Case { -3.0, true }, Case { -6.0, false }, Case { -40.0, false } })
    {
        meter.setTargetDb (c.db);
        // Covers the longest fall here, 34 dB from -6 to -40, and goes on long enough to include a
        // refresh of the number.
        stepFrames (meter, 80);
        EXPECT_EQ (value.findColour (juce::Label::textColourId), c.overColoured ? overColour : dim) << c.db;
    }
}

TEST_F (BarMeterTest, AMovingLevelChangesTheNumberOnceIn12FramesAndAStillOneShowsItsLevelBeforeResting)
{
    juce::SharedResourcePointer<MeterFrameClock> clock;

    // Waits for the shared clock to stop, so the meter under test must be the only one alive. That
    // is why each call below has a scope of its own.
    const auto check = [&] (BaseMeterComponent& meter, juce::Label& value)
    {
        // The meter's first frame shows silence; the first level is then shown at the 12th.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! clock->isRunning(); }));
        meter.setTargetDb (-30.0);
        // The clock has already given the meter one frame, so 11 more reach the first refresh.
        stepFrames (meter, 11);
        ASSERT_EQ (meter.getFrameCounter(), 12);
        ASSERT_EQ (value.getText(), "-30");

        // Music: the level rises and falls every frame, settling on each rise.
        int changes = 0;
        for (int frame = 0; frame < 24; ++frame)
        {
            const auto before = value.getText();
            // The shown level drops by one dB a frame, from -20 to -43. It reaches its target on
            // the even frames and is still falling on the odd ones, so a number that also
            // refreshed whenever the level settled would change far more often than twice. The
            // refreshes come at frame counts 24 and 36, where the level is -31 and -43.
            meter.setTargetDb (frame % 2 == 0 ? -20.0 - frame : -21.5 - frame);
            stepFrames (meter, 1);
            changes += value.getText() != before ? 1 : 0;
        }
        EXPECT_EQ (changes, 2) << meter.getMeterName();

        // A level that settles between refreshes is shown at the next one; then the meter rests.
        meter.setTargetDb (-50.0);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! clock->isRunning(); }));
        EXPECT_EQ (value.getText(), "-50") << meter.getMeterName();
        EXPECT_EQ (meter.getFrameCounter() % 12, 0) << meter.getMeterName();
    };

    {
        ExtendedMeterComponent meter ("L", 0, false);
        meter.setBounds (0, 0, 100, 400);
        check (meter, meter.getValueLabel());
    }
    {
        MixerWindowMeterComponent meter ("DAW 1", 1);
        meter.setBounds (0, 0, 40, 300);
        check (meter, meter.getValueLabel());
    }
}

TEST_F (BarMeterTest, TheMixerMeterNumberIsNearWhiteBelowTheLine)
{
    MixerWindowMeterComponent meter ("DAW 1", 0);
    meter.setBounds (0, 0, 50, 220);
    const auto shown = [&] (juce::Colour c)
    {
        return legibleTextColour (c, meter.getValueLabel().findColour (juce::Label::backgroundColourId), smallTextContrast);
    };

    EXPECT_EQ (meter.getValueLabel().getBounds(), juce::Rectangle<int> (10, 0, 29, 17));
    EXPECT_EQ (meter.getMeterArea(), juce::Rectangle<int> (10, 20, 29, 200));

    meter.setTargetDb (-30.0);
    stepFrames (meter, 1);
    EXPECT_EQ (meter.getValueLabel().getText(), "-30");
    EXPECT_EQ (meter.getValueLabel().findColour (juce::Label::textColourId), shown (MixerWindowMeterComponent::valueTextColour));

    // The colour is expected after this one frame, the meter's second, and does not wait for the
    // twelfth.
    meter.setTargetDb (0.0);
    stepFrames (meter, 1);
    EXPECT_EQ (meter.getValueLabel().findColour (juce::Label::textColourId), shown (meter.findColour (meterOverZoneColourId)));
}

TEST_F (BarMeterTest, MainWindowMeterLayout)
{
    struct Case { int w, h; juce::Rectangle<int> area, bar, label; bool labelVisible; float fontHeight; };
    // The bar is an eighth of the width and centred: 40 px give a bar of 5 at x 17, and 25 px a
    // bar of 3 at x 11. The label is hidden at 20 px and has a smaller font at 25. In the last
    // case the height of 20 is less than the 33 px kept free, so the bar's height stops at 0 and
    // the label gets the 12 px that remain below the top margin.
    const Case cases[] {
        { 40, 200, { 0, 8, 40, 167 }, { 17, 8, 5, 167 }, { 0, 175, 40, 25 }, true, 12.0f },
        { 25, 200, { 0, 8, 25, 167 }, { 11, 8, 3, 167 }, { 0, 175, 25, 25 }, true, 10.0f },
        { 20, 200, { 0, 8, 20, 167 }, { 9, 8, 2, 167 }, { 0, 175, 20, 25 }, false, 12.0f },
        { 40, 20, { 0, 8, 40, 0 }, { 17, 8, 5, 0 }, { 0, 8, 40, 12 }, true, 12.0f },
    };

    for (const auto& c : cases)
    {
        MeterComponent meter ("L", 0);
        meter.setBounds (0, 0, c.w, c.h);
        EXPECT_EQ (meter.getMeterArea(), c.area) << c.w << "x" << c.h;
        EXPECT_EQ (meter.getBarBounds(), c.bar) << c.w << "x" << c.h;
        EXPECT_EQ (meter.getLabel().getBounds(), c.label) << c.w << "x" << c.h;
        EXPECT_EQ (meter.getLabel().isVisible(), c.labelVisible) << c.w;
        EXPECT_FLOAT_EQ (meter.getLabel().getFont().getHeight(), c.fontHeight) << c.w;
    }
}

TEST_F (BarMeterTest, MeteringWindowMeterLayout)
{
    struct Case
    {
        int w, h; bool scale;
        juce::Rectangle<int> area, name, value;
        juce::String nameText; bool nameVisible;
        int firstMark, secondMark, lastMark;
    };

    // With a scale the left half of the width goes to the numbers and 4 px stay free on the right,
    // so 120 px leave a column of 60 - 4 = 56. Without one, 4 px are free on either side, and 100
    // px leave 92. The first and last marks sit on the top and bottom of the meter area: 81 and 81
    // + 227 = 308.
    const Case cases[] {
        { 100, 400, false, { 4, 81, 92, 227 }, { 4, 317, 92, 40 }, { 32, 38, 35, 25 }, "L", true, 81, 99, 308 },
        { 120, 400, true, { 60, 81, 56, 227 }, { 60, 317, 56, 40 }, { 70, 38, 35, 25 }, "L", true, 81, 99, 308 },
        // Narrower than 22 px the column shows the index, narrower than 11 px nothing.
        { 29, 400, false, { 4, 81, 21, 227 }, { 4, 317, 21, 40 }, { -3, 38, 35, 25 }, "0", true, 81, 99, 308 },
        { 50, 400, true, { 25, 81, 21, 227 }, { 25, 317, 21, 40 }, { 18, 38, 35, 25 }, "0", true, 81, 99, 308 },
        { 28, 400, true, { 14, 81, 10, 227 }, { 14, 317, 10, 40 }, { 2, 38, 35, 25 }, "0", false, 81, 99, 308 },
        // Tall: the margin stops at 75 px and the fonts grow.
        { 100, 1000, false, { 4, 117, 92, 745 }, { 4, 881, 92, 40 }, { 32, 74, 35, 25 }, "L", true, 117, 174, 862 },
    };

    for (const auto& c : cases)
    {
        ExtendedMeterComponent meter ("L", 0, c.scale);
        meter.setBounds (0, 0, c.w, c.h);
        const auto where = juce::String (c.w) + "x" + juce::String (c.h) + (c.scale ? " with scale" : "");
        EXPECT_EQ (meter.getMeterArea(), c.area) << where;
        EXPECT_EQ (meter.getNameLabel().getBounds(), c.name) << where;
        EXPECT_EQ (meter.getValueLabel().getBounds(), c.value) << where;
        EXPECT_EQ (meter.getNameLabel().getText(), c.nameText) << where;
        EXPECT_EQ (meter.getNameLabel().isVisible(), c.nameVisible) << where;
        EXPECT_EQ (meter.getMarkPositions().front(), c.firstMark) << where;
        EXPECT_EQ (meter.getMarkPositions()[1], c.secondMark) << where;
        EXPECT_EQ (meter.getMarkPositions().back(), c.lastMark) << where;
        EXPECT_EQ (meter.getBarBounds().getWidth(), 15);
        // The bar keeps its 15 px even in a narrower column and then sticks out on both sides. In
        // the 29 px window the centre is 4 + 3 + 7 = 14, and the value label, 35 px wide, is
        // centred on it and so starts at -3.
        EXPECT_EQ (meter.getBarBounds().getCentreX(), c.area.getX() + (c.area.getWidth() - 15) / 2 + 7);
    }

    ExtendedMeterComponent first ("L", 0, true);
    first.setBounds (0, 0, 120, 400);
    EXPECT_EQ (first.getDbfsLabel().getBounds(), juce::Rectangle<int> (15, 30, 60, 40));
    EXPECT_TRUE (first.getDbfsLabel().isVisible());
    EXPECT_FLOAT_EQ (first.getNameLabel().getFont().getHeight(), 14.0f);

    ExtendedMeterComponent tall ("L", 0, false);
    tall.setBounds (0, 0, 100, 1000);
    EXPECT_FLOAT_EQ (tall.getNameLabel().getFont().getHeight(), 18.0f);
    EXPECT_FLOAT_EQ (tall.getValueLabel().getFont().getHeight(), 16.0f);

    // Without a scale the dBFS label is not merely hidden but has no parent at all.
    ExtendedMeterComponent other ("R", 1, false);
    EXPECT_EQ (other.getDbfsLabel().getParentComponent(), nullptr);
}

TEST (ExtendedMeterComponent, LeavesOutTheScaleNumbersThatWouldOverlapKeepingZeroAndSilence)
{
    using Marks = std::array<int, ExtendedMeterComponent::scaleMarks.size()>;
    using Flags = ExtendedMeterComponent::MarkFlags;
    constexpr bool y = true, n = false;

    // Going down from 0, a mark is labelled if it stands at least the spacing below the last
    // labelled one. Silence comes last and removes a labelled neighbour that is too close, but not
    // 0. With positions 0 to 16 in steps of 2, 14 is first kept and then gives way to 16; with
    // positions 0 to 8, silence itself is left out.
    const struct { const char* what; Marks positions; int spacing; Flags expected; } cases[] {
        { "room for every number", { 100, 120, 140, 160, 180, 220, 260, 300, 420 }, 13, { y, y, y, y, y, y, y, y, y } },
        // 0 to -20 stand 8-9 px apart in a short window: every other one is shown.
        { "crowded top", { 50, 58, 67, 75, 84, 101, 118, 135, 162 }, 13, { y, n, y, n, y, y, y, y, y } },
        { "an exact fit", { 0, 13, 26, 39, 52, 65, 78, 91, 104 }, 13, { y, y, y, y, y, y, y, y, y } },
        { "silence pushes out the number above it", { 0, 20, 40, 60, 80, 100, 120, 140, 150 }, 13, { y, y, y, y, y, y, y, n, y } },
        { "a number already left out stays out", { 0, 20, 40, 60, 80, 100, 130, 140, 150 }, 13, { y, y, y, y, y, y, y, n, y } },
        { "silence never pushes out 0", { 0, 1, 2, 3, 4, 5, 6, 7, 8 }, 13, { y, n, n, n, n, n, n, n, n } },
        { "only 0 and silence fit", { 0, 2, 4, 6, 8, 10, 12, 14, 16 }, 13, { y, n, n, n, n, n, n, n, y } },
        { "a bar of no height", { 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 13, { y, n, n, n, n, n, n, n, n } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ExtendedMeterComponent::labelledMarks (c.positions, c.spacing), c.expected) << c.what;
}

TEST_F (BarMeterTest, NoTwoScaleNumbersOverlapAtAnyWindowHeight)
{
    ExtendedMeterComponent meter ("L", 0, true);

    // Every height is tried, because positions and fonts are rounded to whole pixels and two
    // numbers might collide at a single height only.
    for (int height = 40; height <= 1400; ++height)
    {
        meter.setBounds (0, 0, 110, height);
        // The font is 2.5 % of the window's height, held between 14 and 28: about 21 at 853 px,
        // and 28 from 1120 px up.
        const auto font = meter.getNameLabel().getFont().withHeight ((float) juce::jlimit (14, 28, meter.proportionOfHeight (0.025f)));

        // The spacing covers what a number's glyphs really take up.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, "-50", 0.0f, 0.0f);
        // If the spacing were smaller than the glyphs, keeping to it would not prevent an overlap,
        // and the checks below would prove nothing.
        ASSERT_GT ((float) ExtendedMeterComponent::labelSpacing (font), glyphs.getBoundingBox (0, -1, false).getHeight()) << height;

        const auto& positions = meter.getMarkPositions();
        const auto& shown = meter.getLabelledMarks();
        EXPECT_TRUE (shown.front()) << height;
        std::optional<int> previous;

        for (size_t i = 0; i < shown.size(); ++i)
        {
            // Marks without a number are passed over, so distances are measured between
            // neighbouring numbers that are really drawn.
            if (! shown[i])
                continue;

            if (previous.has_value())
            {
                EXPECT_GE (positions[i] - *previous, ExtendedMeterComponent::labelSpacing (font)) << height << " px, mark " << i;
            }

            previous = positions[i];
        }
    }

    // A window of the usual height shows every number.
    meter.setBounds (0, 0, 110, 853);
    EXPECT_EQ (std::count (meter.getLabelledMarks().begin(), meter.getLabelledMarks().end(), true), 9);
}

TEST (ExtendedMeterComponent, LabelsSilenceAsMinusInfinityAndTheOtherMarksByNumber)
{
    // The sign is written as UTF-8 bytes and needs CharPointer_UTF8, since a juce::String made
    // from a plain char pointer expects ASCII.
    EXPECT_EQ (ExtendedMeterComponent::getMarkText (-128), juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e")));
    EXPECT_EQ (ExtendedMeterComponent::getMarkText (-50), "-50");
    EXPECT_EQ (ExtendedMeterComponent::getMarkText (0), "0");
}

TEST_F (BarMeterTest, AnnouncesTheShownLevelWhenPressed)
{
    MeterComponent meter ("L", 0);
    meter.setBounds (0, 0, 40, 200);
    meter.setTargetDb (-12.7);
    // The announcement gives the displayed level, which reaches the target only with a frame. It
    // is cut toward zero as the number is, so -12.7 is read out as -12.
    stepFrames (meter, 1);

    BaseMeterComponent::ValueAccessibilityAnnouncer handler (meter);
    EXPECT_EQ (handler.getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ (handler.getHelp(), "Select this component to get the current meter value");
    EXPECT_EQ (handler.getTitle(), "L Meter");
    EXPECT_TRUE (handler.getActions().contains (juce::AccessibilityActionType::press));
    EXPECT_EQ (BaseMeterComponent::ValueAccessibilityAnnouncer::describe (meter), "-12");
}

TEST_F (BarMeterTest, HistoryKeepsAQuarterOfItsWidthPlusOneEntriesOfThePeakOfEachTick)
{
    MeterTimeLineComponent history;
    history.setBounds (0, 0, 100, 50);
    // One entry for every 4 px and one more: 100 / 4 + 1 = 26.
    EXPECT_EQ (history.getMaxEntries(), 26);

    // addValue() takes raw meter words. The highest of the three counts for the tick, whatever
    // their order, so the trailing 0 does not hide the peak.
    history.addValue (1000.0f);
    history.addValue (65535.0f);
    history.addValue (0.0f);
    EXPECT_FLOAT_EQ (history.getPeakDb(), 0.0f);
    // Called by hand so that the test does not depend on a running timer. A tick stores the peak
    // as (dB + 66) / 66, which is 1.0 for 0 dB, and sets the peak back to silence for the next
    // one.
    history.timerCallback();
    ASSERT_EQ (history.getEntries().size(), 1u);
    EXPECT_FLOAT_EQ (history.getEntries().front(), 1.0f);
    EXPECT_FLOAT_EQ (history.getPeakDb(), -128.0f);

    // A tick without levels records the level handed in last (levels come only when they change):
    // here silence, below the bottom (not clamped).
    history.timerCallback();
    EXPECT_FLOAT_EQ (history.getEntries().front(), (-128.0f + 66.0f) / 66.0f);

    history.addValue (65535.0f);
    history.timerCallback();
    history.timerCallback();
    // New entries go in at the front. The second tick had no level of its own and repeated the
    // full level.
    EXPECT_FLOAT_EQ (history.getEntries()[0], 1.0f);
    EXPECT_FLOAT_EQ (history.getEntries()[1], 1.0f);
    history.addValue (0.0f);
    history.timerCallback();
    EXPECT_FLOAT_EQ (history.getEntries().front(), (-128.0f + 66.0f) / 66.0f);

    // Far more ticks than there is room for; the oldest entries must go, and the size stays at the
    // maximum.
    for (int i = 0; i < 40; ++i)
        history.timerCallback();

    EXPECT_EQ (history.getEntries().size(), 26u);

    // The newest entry is drawn at the right edge.
    history.setColour (meterHistoryTopColourId, juce::Colours::red);
    history.setColour (meterHistoryBottomColourId, juce::Colours::red);
    history.setColour (meterHistoryBackgroundColourId, juce::Colours::black);
    history.resized();
    history.addValue (65535.0f);
    history.timerCallback();
    const auto image = paint (history);
    // A full entry fills the height from row 0 to row 49. It begins at column 97, and column 96
    // already belongs to the silent entry before it, which draws nothing even in the bottom row.
    EXPECT_EQ (image.getPixelAt (99, 0), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (97, 49), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (96, 49), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (95, 10), juce::Colours::black); // the entry before was silence
}
