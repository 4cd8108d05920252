/*
 * Checks how rotary knobs and vertical faders are drawn, first by comparing computed geometry with
 * worked numbers, then by painting sliders into images and sampling or counting pixels. Knob and
 * Fader give the painting tests sliders of known size, range and value, and small colour
 * predicates decide which pixels count. A scoped guard makes a look-and-feel the framework default
 * before a slider is built and painted, because the drawing comes from that default. The last
 * tests deal with the value box inside a slider: where it sits, how it is edited and which mouse
 * events it hands on.
 */
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "shared/gui/TeskLookAndFeelRenderCache.h"
#include "shared/gui/colours/FaderColourIds.h"
#include "shared/gui/colours/SliderColourIds.h"
#include "shared/gui/drawing/SliderDrawing.h"
#include "tests/support/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

using namespace shared::ui;

namespace
{
    using tavra::test::countPixels;
    using tavra::test::paint;
    using ScopedDefault = tavra::test::ScopedDefaultLookAndFeel;

    // Matches only fully opaque pure white, so the softened edge pixels of a shape do not count. A
    // minimum such as 100 has to be met by solid pixels alone.
    bool isWhite (juce::Colour c)   { return c.getARGB() == 0xffffffffu; }
    // Takes in the blended and half-transparent edges that isWhite leaves out, which suits thin
    // tick lines. A 0xff808080 disc, at 128 per channel, stays below the limit of 200.
    bool isWhitish (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200 && c.getAlpha() > 100; }
    bool isRed (juce::Colour c)     { return c.getRed() > 100 && c.getGreen() < 40 && c.getAlpha() > 60; }
    // A half-transparent pixel counts too: the question is whether something was drawn there, not
    // whether it hides what lies behind.
    bool isOpaque (juce::Colour c)  { return c.getAlpha() > 0; }

    /** A plain framework slider with the properties a panel sets. Its pointer is red, so the white that a
        dark knob shows is its value arc alone.
    */
    struct Knob : public juce::Slider
    {
        // The range has to be set before the value, because the framework clamps a value to the
        // current range. A new slider runs from 0 to 10, so -50 given first would become 0 and
        // stay 0 after the range widened to -100..100.
        Knob (KnobStyle style, KnobArcMode mode, double minimum, double maximum, double value)
            : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
        {
            setStyle (*this, style);
            setArcMode (*this, mode);
            setRange (minimum, maximum);
            setValue (value, juce::dontSendNotification);
            setColour (juce::Slider::thumbColourId, juce::Colours::red);
            setSize (100, 100);
        }
    };

    struct Fader : public juce::Slider
    {
        explicit Fader (int height)
            : juce::Slider (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox)
        {
            setRange (-127.0, 6.0);
            setValue (0.0, juce::dontSendNotification);
            setSize (60, height);
        }
    };

    std::vector<double> numbers (juce::Rectangle<float> r)  { return { r.getX(), r.getY(), r.getWidth(), r.getHeight() }; }
    std::vector<double> numbers (juce::Rectangle<int> r)    { return numbers (r.toFloat()); }

    std::vector<double> numbers (const std::vector<int>& values)
    {
        return { values.begin(), values.end() };
    }
}

// The rows call the geometry functions directly, without painting. Repeating a function with other
// sizes pins its limits: arc thickness is 0.12 R, so R = 41 gives 4.92 and is raised to 5.8, R =
// 60 gives 7.2, and R = 100 would give 12 but is held at 9.
TEST (SliderDrawing, GeometryGivesTheWorkedNumbers)
{
    const auto knob = SliderDrawing::rotaryLayout (0, 0, 100, 100);
    // Half way along, position and centre agree at 150. At the ends they do not: 0 becomes 14 and
    // 300 becomes 286, which keeps the 28 px high thumb within the fader.
    const auto midPosition = SliderDrawing::faderThumbCentre (150.0f, 300.0f);

    const struct
    {
        // The 60 x 95 value box shows that the size follows the height: 0.8 x 95 = 76 wide and 0.4
        // x 95 = 38 high. Centred on x = 30, its left edge falls at 30 - 38 = -8, outside the
        // slider.
        const char* what;
        std::vector<double> actual, expected;
    } cases[] = {
        { "knob square of a 100 x 100 knob", numbers (SliderDrawing::rotaryKnobBounds (0, 0, 100, 100)), { 9, 5, 82, 82 } },
        { "caption band", numbers (knob.band), { 9, 82, 82, 13 } },
        { "min caption box", numbers (knob.minBox), { 9, 82, 31, 13 } },
        { "max caption box, ending at the knob's right", numbers (knob.maxBox), { 60, 82, 31, 13 } },
        { "units caption across the knob", numbers (knob.unitsBox), { 9, 82, 82, 13 } },
        { "caption font heights", { knob.labelFontHeight, knob.unitsFontHeight }, { 8, 10 } },
        { "fonts clamp on a small knob", { SliderDrawing::rotaryLayout (0, 0, 40, 40).labelFontHeight,
                                           SliderDrawing::rotaryLayout (0, 0, 40, 40).unitsFontHeight }, { 7, 9 } },
        { "range captions drawn no smaller than the units caption's least height",
          { SliderDrawing::rangeCaptionFontHeight (SliderDrawing::rotaryLayout (0, 0, 40, 40)),
            SliderDrawing::rangeCaptionFontHeight (knob),
            SliderDrawing::rangeCaptionFontHeight (SliderDrawing::rotaryLayout (0, 0, 200, 200)) }, { 9, 9, 16 } },
        { "knob offset with the area", numbers (SliderDrawing::rotaryKnobBounds (10, 20, 100, 100)), { 19, 25, 82, 82 } },
        { "a wide area centres the knob", numbers (SliderDrawing::rotaryKnobBounds (0, 0, 200, 100)), { 59, 5, 82, 82 } },
        { "an area too small has an empty knob", numbers (SliderDrawing::rotaryKnobBounds (0, 0, 8, 8)), { 5, 5, 0, 0 } },
        { "value box of a 100 x 100 slider", numbers (SliderDrawing::valueBoxBounds (100, 100)), { 10, 24, 80, 40 } },
        { "value box of a 60 x 95 slider", numbers (SliderDrawing::valueBoxBounds (60, 95)), { -8, 23, 76, 38 } },
        { "arc thickness: 0.12 R, at least 5.8", { SliderDrawing::arcThickness (41.0f, KnobStyle::plain),
                                                   SliderDrawing::arcThickness (60.0f, KnobStyle::plain),
                                                   SliderDrawing::arcThickness (100.0f, KnobStyle::plain) }, { 5.8, 7.2, 9 } },
        { "arc thickness of volume knobs: at least 5", { SliderDrawing::arcThickness (41.0f, KnobStyle::gradientArc) }, { 5 } },
        { "fader marks at 300 px: all ten", numbers (SliderDrawing::faderScaleMarks (300.0f)), { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { "fader marks at 250 px: +6, 0, -5, -15, -30, infinity", numbers (SliderDrawing::faderScaleMarks (250.0f)), { 0, 1, 2, 4, 6, 9 } },
        { "fader marks at 251 px", numbers (SliderDrawing::faderScaleMarks (251.0f)), { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { "fader marks at 250 px on a 2x display", numbers (SliderDrawing::faderScaleMarks (250.0f, 2.0f)), { 0, 1, 2, 4, 6, 9 } },
        { "fader marks at 300 px at scale 0, taken as 1", numbers (SliderDrawing::faderScaleMarks (300.0f, 0.0f)), { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { "thumb travels from 14 to height - 14", { SliderDrawing::faderThumbCentre (0.0f, 300.0f), midPosition,
                                                    SliderDrawing::faderThumbCentre (300.0f, 300.0f) }, { 14, 150, 286 } },
        { "thumb of a fader with no height", { SliderDrawing::faderThumbCentre (0.0f, 0.0f) }, { 14 } },
        { "thumb rectangle", numbers (SliderDrawing::faderThumbBounds (60.0f, 150.0f)), { 12.5, 136, 35, 28 } },
    };

    for (const auto& c : cases)
    {
        // Stops the test on a length mismatch, since the loop below indexes both lists. For the
        // fader marks the count is itself part of the result: 250 px gives six marks and 251 px
        // gives ten.
        ASSERT_EQ (c.actual.size(), c.expected.size()) << c.what;

        for (size_t i = 0; i < c.actual.size(); ++i)
            EXPECT_NEAR (c.actual[i], c.expected[i], 1.0e-4) << c.what << " [" << i << "]";
    }
}

// The pointer angle is passed in and not derived from the value, so the rows share one angle even
// where the value would put the pointer elsewhere. Value and range decide the arc's side, its
// width and whether there is one.
TEST (SliderDrawing, ValueArcRunsByModeAndIsLeftOutWhereTheRangeGivesNoPosition)
{
    constexpr auto pi = juce::MathConstants<float>::pi;
    // Angles run clockwise from the top. The dial starts at 1.2 pi, passes the top at 2 pi and
    // ends at 2.8 pi, so 1.6 pi is a quarter of the way along it.
    const auto a0 = 1.2f * pi;
    const auto theta = 1.6f * pi;

    const struct
    {
        const char* what;
        KnobArcMode mode;
        double value, start, end;
        // Empty means that no arc is drawn. A narrowing arc reaches 0.8 pi to both sides of the
        // top when full; at 10 on a range of 0.1..10 it keeps 0.1 / 10 = 1 % of that, hence 0.008
        // pi.
        std::optional<std::pair<float, float>> expected;
    } cases[] = {
        { "from the start", KnobArcMode::fromStart, 5, 0, 10, std::pair { a0, theta } },
        { "from the start on a range ending at 0", KnobArcMode::fromStart, -5, -10, 0, std::pair { a0, theta } },
        { "from the value up to the top below 0", KnobArcMode::fromTop, -50, -100, 100, std::pair { theta, 2 * pi } },
        { "from the top to the value above 0", KnobArcMode::fromTop, 50, -100, 100, std::pair { 2 * pi, theta } },
        { "narrowing: the whole dial at the start", KnobArcMode::narrowing, 0.1, 0.1, 10, std::pair { -0.8f * pi, 0.8f * pi } },
        { "narrowing: 1 % of it at the end", KnobArcMode::narrowing, 10, 0.1, 10, std::pair { -0.008f * pi, 0.008f * pi } },
        { "an unknown mode runs from the start", static_cast<KnobArcMode> (7), 5, 0, 10, std::pair { a0, theta } },
        { "from the top on a range ending at 0", KnobArcMode::fromTop, -5, -10, 0, std::nullopt },
        { "narrowing on a range ending at 0", KnobArcMode::narrowing, -5, -10, 0, std::nullopt },
        { "an empty range", KnobArcMode::fromStart, 3, 3, 3, std::nullopt },
        { "an empty range, from the top", KnobArcMode::fromTop, 3, 3, 3, std::nullopt },
        { "a reversed range", KnobArcMode::narrowing, 3, 5, 1, std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto angles = SliderDrawing::valueArcAngles (c.mode, theta, a0, c.value, c.start, c.end);
        ASSERT_EQ (angles.has_value(), c.expected.has_value()) << c.what;

        if (angles)
        {
            EXPECT_NEAR (angles->first, c.expected->first, 1.0e-4) << c.what;
            EXPECT_NEAR (angles->second, c.expected->second, 1.0e-4) << c.what;
        }
    }
}

TEST (SliderDrawing, EveryKnobStyleAndModeAndTheFaderDrawInBothSchemes)
{
    TeskDarkLookAndFeel dark;
    TeskLightLookAndFeel light;

    for (TeskLookAndFeel* lf : { static_cast<TeskLookAndFeel*> (&dark), static_cast<TeskLookAndFeel*> (&light) })
    {
        ScopedDefault scoped (*lf);

        for (auto style : { KnobStyle::plain, KnobStyle::whiteTicks, KnobStyle::gradientArc })
        {
            for (auto mode : { KnobArcMode::fromStart, KnobArcMode::fromTop, KnobArcMode::narrowing })
            {
                Knob knob (style, mode, -10.0, 10.0, 4.0);
                knob.getProperties().set (ComponentProperties::minLabel, "-10");
                knob.getProperties().set (ComponentProperties::maxLabel, "10");
                knob.getProperties().set (ComponentProperties::unitsLabel, "dB");
                const auto image = paint (knob);
                const auto what = juce::String ("light ") + (lf->isLightTheme() ? "yes" : "no") + " style "
                                + juce::String ((int) style) + " mode " + juce::String ((int) mode);

                EXPECT_GT (countPixels (image, isOpaque, { 9, 5, 82, 82 }), 2000) << what;
                EXPECT_GT (countPixels (image, isRed), 0) << what; // the pointer
                EXPECT_GT (countPixels (image, isOpaque, { 9, 82, 82, 13 }), 20) << what; // the captions
            }
        }

        Fader fader (300);
        EXPECT_GT (countPixels (paint (fader), isOpaque), 1000);
    }
}

TEST (SliderDrawing, StylesSetTheTicksTheDiscAndTheArc)
{
    TeskDarkLookAndFeel lf;
    ScopedDefault scoped (lf);

    // White-tick knobs darken the disc by 0.1; plain ones fill it with the slider background.
    Knob plain (KnobStyle::plain, KnobArcMode::fromStart, 0.0, 10.0, 0.0);
    // Both knobs rest at 0, the start of their range, so the value arc has no length and white can
    // only come from the ticks.
    Knob white (KnobStyle::whiteTicks, KnobArcMode::fromStart, 0.0, 10.0, 0.0);
    plain.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff808080));
    white.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff808080));
    EXPECT_EQ (paint (plain).getPixelAt (50, 46), juce::Colour (0xff808080));
    EXPECT_EQ (paint (white).getPixelAt (50, 46), juce::Colour (0xff808080).darker (0.1f));

    // Tick colours: the scheme's grey for knob ticks, white for style 1; the arc's end is still.
    const auto tick = lf.findColour (knobTickColourId);
    // The image stores colours multiplied by their alpha, so a half-transparent pixel can read
    // back a step or so away from the colour that was drawn. The tolerance of 2 on red allows for
    // that, and red equal to blue limits the match to neutral greys.
    const auto isTickGrey = [tick] (juce::Colour c)
    {
        return c.getAlpha() > 60 && std::abs (c.getRed() - tick.getRed()) <= 2 && c.getRed() == c.getBlue();
    };
    EXPECT_GT (countPixels (paint (plain), isTickGrey), 60);
    EXPECT_EQ (countPixels (paint (plain), isWhitish), 0);
    EXPECT_GT (countPixels (paint (white), isWhitish), 60);
    EXPECT_LT (countPixels (paint (white), isTickGrey), 10) << "only where a white tick's edge meets the disc";

    // Volume knobs: a green-to-blue arc, no white.
    Knob volume (KnobStyle::gradientArc, KnobArcMode::fromStart, 0.0, 10.0, 10.0);
    // Value 10 gives the full arc, so the gradient runs to its blue end. In the dark palette the
    // inner colour 7dc0a1 has blue just 36 above red and is not counted; the outer 3a7bd5 has it
    // 155 above and is.
    const auto image = paint (volume);
    EXPECT_EQ (countPixels (image, isWhite), 0);
    EXPECT_GT (countPixels (image, [] (juce::Colour c) { return c.getBlue() > c.getRed() + 60 && c.getAlpha() == 255; }), 100);
}

TEST (SliderDrawing, ArcModesFillTheirSideOfTheDial)
{
    TeskDarkLookAndFeel lf;
    ScopedDefault scoped (lf);
    // Columns 49 and 50 belong to neither half. The knob's centre is at x = 50, and an arc that
    // ends at the top may touch the next column with its softened edge.
    const juce::Rectangle<int> left (0, 0, 49, 100), right (51, 0, 49, 100);

    // Pan: from the value to the top.
    Knob pan (KnobStyle::plain, KnobArcMode::fromTop, -100.0, 100.0, -50.0);
    // On -100..100 the value -50 is a quarter of the dial, at 1.2 pi + 0.25 x 1.6 pi = 1.6 pi,
    // left of the top. With 50 it becomes 2.4 pi, and the arc changes sides.
    auto image = paint (pan);
    EXPECT_GT (countPixels (image, isWhite, left), 100);
    EXPECT_EQ (countPixels (image, isWhite, right), 0);

    pan.setValue (50.0, juce::dontSendNotification);
    image = paint (pan);
    EXPECT_EQ (countPixels (image, isWhite, left), 0);
    EXPECT_GT (countPixels (image, isWhite, right), 100);

    // Narrowing: the whole dial at the start of the range, a sliver at its end.
    Knob q (KnobStyle::plain, KnobArcMode::narrowing, 0.1, 10.0, 0.1);
    const auto wide = countPixels (paint (q), isWhite);
    q.setValue (10.0, juce::dontSendNotification);
    const auto narrow = countPixels (paint (q), isWhite);
    EXPECT_GT (wide, 500);
    EXPECT_LT (narrow, wide / 20);
}

TEST (SliderDrawing, RangesWithNoPositionDrawAStillKnob)
{
    TeskDarkLookAndFeel lf;
    ScopedDefault scoped (lf);

    // A range ending at 0 in the modes that divide by its end, and a range of no width in any mode.
    std::vector<std::unique_ptr<Knob>> knobs;
    knobs.push_back (std::make_unique<Knob> (KnobStyle::plain, KnobArcMode::fromTop, -10.0, 0.0, -5.0));
    knobs.push_back (std::make_unique<Knob> (KnobStyle::plain, KnobArcMode::narrowing, -10.0, 0.0, -5.0));
    knobs.push_back (std::make_unique<Knob> (KnobStyle::whiteTicks, KnobArcMode::narrowing, -10.0, 0.0, 0.0));

    // Adds a plain and a gradient knob per mode whose minimum and maximum are equal. A proportion
    // on such a range would mean dividing by a width of 0, so the pointer needs a fixed place and
    // the arc is left out.
    for (auto mode : { KnobArcMode::fromStart, KnobArcMode::fromTop, KnobArcMode::narrowing })
    {
        knobs.push_back (std::make_unique<Knob> (KnobStyle::plain, mode, 3.0, 3.0, 3.0));
        knobs.push_back (std::make_unique<Knob> (KnobStyle::gradientArc, mode, 0.0, 0.0, 0.0));
    }

    for (auto& knob : knobs)
    {
        const auto image = paint (*knob);
        const auto what = juce::String ("style ") + knob->getProperties()[ComponentProperties::style].toString()
                        + " mode " + knob->getProperties()[ComponentProperties::mode].toString()
                        + " range " + juce::String (knob->getMinimum()) + ".." + juce::String (knob->getMaximum());

        EXPECT_GT (countPixels (image, isOpaque, { 9, 5, 82, 82 }), 2000) << what; // ticks and disc
        EXPECT_EQ (countPixels (image, [] (juce::Colour c) { return c.getBlue() > c.getRed() + 60 && c.getAlpha() == 255; }), 0) << what;

        // Having a pointer position and having an arc are separate questions: on -10..0 the value
        // -5 still stands half way along the dial, although these modes draw no arc there.
        if (knob->getMaximum() > knob->getMinimum())
        {
            EXPECT_GT (countPixels (image, isRed), 0) << what;
        }
        else
        {
            // No position: the pointer stays at the start, down on the left.
            EXPECT_GT (countPixels (image, isRed, { 0, 46, 50, 54 }), 0) << what;
        }

        if (getStyle (*knob) == KnobStyle::plain)
        {
            EXPECT_EQ (countPixels (image, isWhite), 0) << what; // no arc
        }
    }

    // The fader's marks and thumb on a range of no width.
    Fader fader (300);
    fader.setRange (0.0, 0.0);
    EXPECT_GT (countPixels (paint (fader), isOpaque), 100);
}

TEST (SliderDrawing, DisabledKnobShowsAHalfTransparentBackgroundAndItsPointerButNoArc)
{
    TeskDarkLookAndFeel lf;
    ScopedDefault scoped (lf);

    Knob knob (KnobStyle::plain, KnobArcMode::fromStart, 0.0, 10.0, 10.0);
    const auto enabled = paint (knob);
    knob.setEnabled (false);
    const auto disabled = paint (knob);

    EXPECT_EQ (enabled.getPixelAt (50, 46).getAlpha(), 255);
    EXPECT_NEAR (disabled.getPixelAt (50, 46).getAlpha(), 128, 1);
    EXPECT_GT (countPixels (enabled, isWhite), 100);
    EXPECT_EQ (countPixels (disabled, isWhite), 0);
    EXPECT_GT (countPixels (disabled, isRed), 0);
}

TEST (SliderDrawing, FaderShowsItsMarksTrackAndThumbAndOtherLinearStylesDrawNothing)
{
    TeskDarkLookAndFeel lf;
    ScopedDefault scoped (lf);

    // One mark line per shown mark on the scale's centre column.
    for (const auto& [height, marks] : { std::pair { 300, 10 }, std::pair { 250, 6 } })
    {
        Fader fader (height);
        // Painted for its side effect: the scale's image stays in the render cache, where the
        // marks can be counted without the track and thumb over them.
        paint (fader);
        const auto kept = lf.getRenderCache().getScaleImage (0);
        ASSERT_FALSE (kept.isNull());
        const auto& scale = kept.getImage();
        // The kept image covers just its own bounds within the fader, so the fader's centre column
        // 30 is shifted by the image's left edge. If that were at 12, the column would be 18.
        const auto column = 30 - kept.getBounds().getX();

        int lines = 0;

        // A line begins where a drawn pixel follows a transparent one, or at row 0. A mark several
        // rows thick thus counts once, and marks that touched would count as one.
        for (int y = 0; y < scale.getHeight(); ++y)
            lines += (scale.getPixelAt (column, y).getAlpha() > 0 && (y == 0 || scale.getPixelAt (column, y - 1).getAlpha() == 0)) ? 1 : 0;

        EXPECT_EQ (lines, marks) << height;
        lf.getRenderCache().clear();
    }

    // Track above the thumb in one colour, below it in the other; the thumb at 0 dB.
    Fader fader (300);
    fader.setColour (faderThumbColourId, juce::Colours::red);
    const auto image = paint (fader);
    // Positions count from the top while the proportion grows with the value, hence 1 minus it.
    // For 0 on -127..6 that is 6 / 133 = 0.045, or 13.5 px of 300, which faderThumbCentre then
    // maps into its travel of 14 to 286.
    const auto thumbCentre = SliderDrawing::faderThumbCentre ((float) (1.0 - fader.valueToProportionOfLength (0.0)) * 300.0f, 300.0f);
    EXPECT_TRUE (isRed (image.getPixelAt (30, (int) thumbCentre - 5)));
    EXPECT_EQ (image.getPixelAt (30, (int) thumbCentre), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (30, 5).getARGB(), 0xff000000u);
    EXPECT_EQ (image.getPixelAt (30, 295).getARGB(), 0xfff2f2f2u);

    // The framework's outline of a bar without a value box: left out while transparent, drawn once it has a colour.
    fader.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::red);
    const auto outlined = paint (fader);
    // The thumb is red as well, but it spans 12.5 to 47.5 of the 60 px width, so red in columns 0
    // and 59 has to be the outline.
    EXPECT_TRUE (isRed (outlined.getPixelAt (0, 150)));
    EXPECT_TRUE (isRed (outlined.getPixelAt (59, 5)));

    // Left out by a clip that ends with the paint: the same context paints the fader again.
    fader.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    juce::Image twice (juce::Image::ARGB, 60, 300, true);
    juce::Graphics g (twice);
    fader.paintEntireComponent (g, false);
    // Wiping the image between the passes means that red found afterwards comes from the second
    // one. A clip left on the context by the first pass would cut the second off and leave the
    // pixel empty.
    twice.clear (twice.getBounds());
    fader.paintEntireComponent (g, false);
    EXPECT_TRUE (isRed (twice.getPixelAt (30, (int) thumbCentre - 5)));

    for (auto style : { juce::Slider::LinearHorizontal, juce::Slider::LinearVertical, juce::Slider::LinearBar })
    {
        juce::Slider other (style, juce::Slider::NoTextBox);
        other.setSize (200, 200);
        other.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        EXPECT_EQ (countPixels (paint (other), isOpaque), 0) << (int) style;
    }
}

TEST (SliderDrawing, ValueBoxSitsInTheKnobEditsOnDoubleClickAndIsHiddenFromAssistiveTechnology)
{
    TeskDarkLookAndFeel lf;
    ScopedDefault scoped (lf);

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    setStyle (slider, KnobStyle::whiteTicks);
    slider.setSize (100, 100);
    // The framework has the look-and-feel create the value box again on this call. It is needed
    // because the style was set after construction, and the child may be fetched only afterwards,
    // since the earlier box is deleted.
    slider.sendLookAndFeelChange();

    auto* box = dynamic_cast<TeskLookAndFeel::SliderLabelCompMouseEventPassThrough*> (slider.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (10, 24, 80, 40));
    EXPECT_TRUE (getStyle (*box) == LabelStyle::sliderValueLight);
    EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colours::white);
    EXPECT_FALSE (box->isEditableOnSingleClick());
    EXPECT_TRUE (box->isEditableOnDoubleClick());
    EXPECT_FALSE (box->doesLossOfFocusDiscardChanges());
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
    EXPECT_TRUE (box->createAccessibilityHandler()->getRole() == juce::AccessibilityRole::ignored);

    juce::Slider volume (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    volume.setSize (60, 39);
    setStyle (volume, KnobStyle::gradientArc);
    volume.sendLookAndFeelChange();
    auto* volumeBox = dynamic_cast<juce::Label*> (volume.getChildComponent (0));
    ASSERT_NE (volumeBox, nullptr);
    EXPECT_TRUE (getStyle (*volumeBox) == LabelStyle::sliderValue);
    EXPECT_FLOAT_EQ (volumeBox->getFont().getHeight(), 10.0f);
    EXPECT_EQ (volumeBox->findColour (juce::Label::textColourId), slider.findColour (juce::Slider::textBoxTextColourId));
}

TEST (SliderDrawing, DraggingOnTheValueBoxTurnsTheKnob)
{
    TeskDarkLookAndFeel lf;
    ScopedDefault scoped (lf);

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setRange (0.0, 100.0);
    slider.setSize (100, 100);
    // With 100 px for a range of 100, one pixel of drag is one unit. The events below move 20 px
    // upward, from y = 20 to y = 0, and upward raises the value, so 0 becomes 20.
    slider.setMouseDragSensitivity (100);
    juce::Component* box = slider.getChildComponent (0);
    ASSERT_NE (dynamic_cast<TeskLookAndFeel::SliderLabelCompMouseEventPassThrough*> (box), nullptr);

    const auto event = [box] (juce::Point<float> position, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 box, box, now, { 40.0f, 20.0f }, now, 1, dragged);
    };

    box->mouseDown (event ({ 40.0f, 20.0f }, false));
    box->mouseDrag (event ({ 40.0f, 0.0f }, true));
    box->mouseUp (event ({ 40.0f, 0.0f }, true));

    EXPECT_NEAR (slider.getValue(), 20.0, 1.0e-6);
    EXPECT_FALSE (dynamic_cast<juce::Label*> (box)->isBeingEdited());
}

TEST (SliderDrawing, ValueBoxPassesTheWheelOnUnlessTheSliderListensToItsBoxItself)
{
    TeskDarkLookAndFeel lf;
    ScopedDefault scoped (lf);

    // Calls the box's handler directly, which bypasses mouse listeners registered on the box. The
    // returned value therefore shows just what the box itself hands on.
    const auto wheelOn = [] (juce::Slider& slider)
    {
        auto* box = slider.getChildComponent (0);
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {}, 1.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f, box, box, juce::Time::getCurrentTime(), { 5.0f, 5.0f },
                                      juce::Time::getCurrentTime(), 0, false);
        juce::MouseWheelDetails wheel {};
        // The framework moves a slider by at least one interval per wheel event, so even this
        // small turn takes the knob from 0 to 1.
        wheel.deltaY = 0.1f;
        box->mouseWheelMove (event, wheel);
        return slider.getValue();
    };

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setRange (0.0, 10.0, 1.0);
    knob.setSize (100, 100);
    EXPECT_EQ (wheelOn (knob), 1.0);

    // A bar slider hears its box through its own mouse listener; the box leaves the event to it.
    juce::Slider fader (juce::Slider::LinearBarVertical, juce::Slider::TextBoxBelow);
    fader.setRange (0.0, 10.0, 1.0);
    fader.setSize (60, 300);
    // In a window the slider's listener would move the value, and a box that also passed the event
    // on would deliver it twice. The direct call skips that listener, so 0 shows that the box kept
    // out of it.
    EXPECT_EQ (wheelOn (fader), 0.0);
}
