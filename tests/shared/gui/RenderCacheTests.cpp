/*
 * Paints sliders, fader thumbs and user badges through a look-and-feel and checks when its render
 * cache makes an image, uses it again or drops it. The tests read the cache's counts and kept
 * images after each paint, and some compare the painted pixels as well. The fixture makes the
 * look-and-feel the default before a test creates its sliders, so they all draw from one cache.
 * Order matters throughout: laying out a slider or changing the render scale empties the cache, so
 * sliders whose images are counted together are made before the first of them is painted.
 */
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "shared/gui/TeskLookAndFeelRenderCache.h"
#include "shared/gui/drawing/SliderDrawing.h"
#include "tests/support/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace shared::ui;

namespace
{
    using tavra::test::countPixels;
    using tavra::test::paint;
    using ScopedDefault = tavra::test::ScopedDefaultLookAndFeel;

    // The colour must match exactly but the alpha only be above 200, so nearly opaque pixels count
    // and the faint ones of soft edges do not.
    std::function<bool (juce::Colour)> hasRgb (juce::uint32 rgb)
    {
        return [rgb] (juce::Colour c) { return c.getAlpha() > 200 && (c.getARGB() & 0xffffff) == rgb; };
    }

    /** The smallest rectangle holding every pixel that is not transparent. */
    juce::Rectangle<int> paintedBounds (const juce::Image& image)
    {
        // Stays empty when nothing is painted. Right and bottom are exclusive: painted columns 12
        // to 47 give a width of 36.
        juce::Rectangle<int> bounds;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });

        return bounds;
    }

    /** Most of the area, and nothing outside it. */
    void expectKeptWithin (const CachedImage& kept, juce::Rectangle<int> area)
    {
        // Only the height has a lower bound, as a fader's marks need not fill its width. For a
        // knob square of 82 the integer division gives 73, so at least 74 rows must be kept.
        EXPECT_TRUE (area.contains (kept.getBounds())) << kept.getBounds().toString() << " in " << area.toString();
        EXPECT_GT (kept.getBounds().getHeight(), area.getHeight() * 9 / 10) << kept.getBounds().toString();
    }

    // Setting the size in the constructor lays the slider out, so merely creating a knob empties
    // the cache in force.
    struct Knob : public juce::Slider
    {
        explicit Knob (int size = 100, KnobStyle style = KnobStyle::plain)
            : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
        {
            setStyle (*this, style);
            setRange (0.0, 10.0);
            setSize (size, size);
        }
    };

    struct Fader : public juce::Slider
    {
        explicit Fader (int height = 300)
            : juce::Slider (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox)
        {
            // The range has to come before the value: a new slider's range starts at 0, and -127
            // would be limited to that.
            setRange (-127.0, 6.0);
            setValue (-127.0, juce::dontSendNotification); // the thumb at the bottom, clear of the top marks
            setSize (60, height);
        }
    };

    /** A dark look-and-feel in force and its cache. */
    struct RenderCacheTest : public ::testing::Test
    {
        // The order of these members matters: they are destroyed from the last to the first, so
        // the scoped default ends while the look-and-feel it refers to still exists.
        TeskDarkLookAndFeel lf;
        ScopedDefault scoped { lf };
        TeskLookAndFeel::RenderCache& cache = lf.getRenderCache();
    };
}

TEST_F (RenderCacheTest, KnobsOfOneSquareStyleAndFillShareAnImageWhateverTheirAnglesOrHighlight)
{
    Knob first, second;
    second.setRotaryParameters (0.5f, 5.5f, true);

    paint (first);
    const auto image = cache.getRotaryImage (0);
    paint (first);
    paint (second);

    juce::Image target (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (target);
    // Drawn directly, with angles other than those of both knobs and with the highlight on, which
    // must not add an image either.
    cache.drawRotaryBackground (g, SliderDrawing::rotaryLayout (0, 0, 100, 100), 0.0f, 1.0f, first, KnobStyle::plain, true);

    EXPECT_EQ (cache.getContents().rotaryImages, 1);
    // Compares the pixel data itself, not how it looks: an image rendered again with the same
    // content would fail here.
    EXPECT_EQ (cache.getRotaryImage (0).getImage().getPixelData(), image.getImage().getPixelData());
}

TEST_F (RenderCacheTest, AnotherSquareStyleOrFillColourMakesAnotherImage)
{
    // Each knob differs from the first in one thing: its size, its style or its fill colour. All
    // are created before the loop, as creating one between two paints would reset the count.
    Knob plain, larger (120), whiteTicks (100, KnobStyle::whiteTicks), volume (100, KnobStyle::gradientArc), otherFill;
    otherFill.setColour (juce::Slider::backgroundColourId, juce::Colours::red);

    int expected = 0;

    for (auto* knob : { &plain, &larger, &whiteTicks, &volume, &otherFill })
    {
        paint (*knob);
        // Counting up by one each time shows that a new image is made and that those before it are
        // kept.
        EXPECT_EQ (cache.getContents().rotaryImages, ++expected);
    }

    // Faders are keyed by their rectangle alone.
    Fader fader, sameSize, taller (400);

    for (auto* f : { &fader, &sameSize, &taller })
        paint (*f);

    // Three faders have two sizes between them, 60 x 300 twice and 60 x 400 once. Creating them
    // emptied the cache of the knobs' images, so only the scales are counted.
    EXPECT_EQ (cache.getContents().scaleImages, 2);
}

TEST_F (RenderCacheTest, HighlightedImageContrastsTheTicksAndTheDisc)
{
    Knob knob;
    const auto layout = SliderDrawing::rotaryLayout (0, 0, 100, 100);
    juce::Image normal (juce::Image::ARGB, 100, 100, true), highlighted (juce::Image::ARGB, 100, 100, true);

    {
        juce::Graphics g (normal);
        cache.drawRotaryBackground (g, layout, 0.0f, 1.0f, knob, KnobStyle::plain, false);
    }
    {
        juce::Graphics g (highlighted);
        cache.drawRotaryBackground (g, layout, 0.0f, 1.0f, knob, KnobStyle::plain, true);
    }

    const auto fill = knob.findColour (juce::Slider::backgroundColourId);
    // (50, 46) is the middle of the knob square (9, 5, 82, 82), where the disc's plain fill shows.
    EXPECT_EQ (normal.getPixelAt (50, 46), fill);
    EXPECT_EQ (highlighted.getPixelAt (50, 46), fill.contrasting (0.15f));
}

TEST_F (RenderCacheTest, ScaleChangeEmptiesTheCacheAndRendersLargerImagesDrawnBackAtTheSameSize)
{
    Knob knob;
    Fader fader;
    const auto atOne = paint (knob);
    paint (fader);
    // What is kept of each image lies where it is drawn: the knob square (9, 5, 82, 82), the fader's marks.
    const juce::Rectangle<int> knobSquare (9, 5, 82, 82), faderArea (60, 300);
    expectKeptWithin (cache.getRotaryImage (0), knobSquare);
    expectKeptWithin (cache.getScaleImage (0), faderArea);

    // The new scale alone drops the images; nothing has to be laid out or painted for that.
    lf.setRenderScale (1.5f);
    EXPECT_EQ (cache.getContents().rotaryImages, 0);
    EXPECT_EQ (cache.getContents().scaleImages, 0);

    const auto atOneAndAHalf = paint (knob);
    paint (fader);
    // The scaled square runs from (13.5, 7.5) to (136.5, 130.5), so partly covered pixels widen it
    // to (13, 7, 124, 124).
    expectKeptWithin (cache.getRotaryImage (0), (knobSquare.toFloat() * 1.5f).getSmallestIntegerContainer());
    expectKeptWithin (cache.getScaleImage (0), faderArea * 1.5f);

    const auto drawnAtOne = paintedBounds (atOne);
    const auto drawnAtOneAndAHalf = paintedBounds (atOneAndAHalf);
    // The larger image is resampled when it is drawn back at component size, so an edge may land
    // one pixel away.
    EXPECT_LE (std::abs (drawnAtOne.getX() - drawnAtOneAndAHalf.getX()), 1);
    EXPECT_LE (std::abs (drawnAtOne.getRight() - drawnAtOneAndAHalf.getRight()), 1);
    EXPECT_LE (std::abs (drawnAtOne.getBottom() - drawnAtOneAndAHalf.getBottom()), 1);

    // A scale of 0 or less, or none at all, renders as 1.
    for (auto scale : { 0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        lf.setRenderScale (scale);
        // The cache is filled by painting only, so the knob must be painted after each change of
        // scale before its image can be looked at.
        paint (knob);
        expectKeptWithin (cache.getRotaryImage (0), knobSquare);
        EXPECT_EQ (paintedBounds (paint (knob)), drawnAtOne) << scale;
    }
}

TEST_F (RenderCacheTest, LayingOutAnySliderEmptiesTheCacheAndTheNextPaintRendersAgain)
{
    Knob knob, other;
    Fader fader;
    paint (knob);
    paint (fader);
    EXPECT_EQ (cache.getContents().rotaryImages + cache.getContents().scaleImages, 2);

    // `other` has never been painted and has no image of its own, yet its layout drops those of
    // the other sliders: the cache is emptied as a whole.
    other.setSize (80, 80);
    EXPECT_EQ (cache.getContents().rotaryImages + cache.getContents().scaleImages, 0);

    paint (knob);
    // Just the knob's image is back; the fader's would follow with its own next paint.
    EXPECT_EQ (cache.getContents().rotaryImages, 1);
}

TEST_F (RenderCacheTest, DisabledCopiesAreMadeOnlyWhenFirstNeededAndKept)
{
    Knob knob;
    Fader fader;
    paint (knob);
    paint (fader);
    EXPECT_EQ (cache.getContents().disabledImages, 0);

    knob.setEnabled (false);
    paint (knob);
    EXPECT_EQ (cache.getContents().disabledImages, 1);
    // A second paint of the disabled knob finds the copy made by the first, so the count stays at
    // one.
    paint (knob);
    EXPECT_EQ (cache.getContents().disabledImages, 1);

    fader.setEnabled (false);
    const auto image = paint (fader);
    EXPECT_EQ (cache.getContents().disabledImages, 2);
    // The disabled copy is counted apart from the image it was made from, which stays in the
    // cache.
    EXPECT_EQ (cache.getContents().scaleImages, 1);

    // The half-transparent scale: the mark line of +6 dB at y = 14.
    EXPECT_NEAR (image.getPixelAt (25, 14).getAlpha(), 128, 1);
}

TEST_F (RenderCacheTest, FaderThumbIsKeptPerColourAndWidthAndDrawnWithItsTopOnWholeDevicePixels)
{
    const auto red = juce::Colours::red, blue = juce::Colours::blue;
    const juce::Rectangle<float> thumb (12.5f, 100.3f, 35.0f, 28.0f);

    // Draws as a screen of that scale would: the target has device pixels, while `bounds` stays in
    // component coordinates. The render scale of the look-and-feel is set separately and has to
    // match.
    const auto drawn = [&] (juce::Rectangle<float> bounds, juce::Colour colour, float scale)
    {
        juce::Image target (juce::Image::ARGB, (int) (60 * scale), (int) (300 * scale), true);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        cache.drawFaderThumb (g, bounds, colour);
        return target;
    };

    // At 1x the top at 100.3 is drawn from row 100, the half-covered columns at 12 and 47 kept.
    auto image = drawn (thumb, red, 1.0f);
    // From 12.5 to 47.5 the thumb touches 36 columns, though it is 35 wide. Its top and height
    // fall on whole rows, so no row is added.
    EXPECT_EQ (paintedBounds (image), juce::Rectangle<int> (12, 100, 36, 28));
    EXPECT_EQ (image.getPixelAt (30, 100).getARGB(), 0xffff0000u);
    EXPECT_NEAR (image.getPixelAt (12, 110).getAlpha(), 128, 2);

    // Another place of the same thumb uses its image; another colour or width makes one.
    drawn (thumb.withY (200.8f), red, 1.0f);
    EXPECT_EQ (cache.getContents().thumbImages, 1);
    // The top is rounded to the nearest row, not cut off: 200.8 goes to 201, as 100.3 went to 100.
    EXPECT_EQ (paintedBounds (drawn (thumb.withY (200.8f), red, 1.0f)).getY(), 201);
    drawn (thumb, blue, 1.0f);
    drawn (thumb.withWidth (30.0f), red, 1.0f);
    // Red at 35 wide, blue at 35 and red at 30; the moved red thumb adds none.
    EXPECT_EQ (cache.getContents().thumbImages, 3);

    // At 2x the top rounds to half a component pixel.
    lf.setRenderScale (2.0f);
    image = drawn (thumb.withY (100.3f), red, 2.0f);
    // Twice 100.3 is 200.6, which rounds to row 201, or 100.5 in component pixels. The sides now
    // fall on whole pixels, 25 and 95, so the width is exactly 70.
    EXPECT_EQ (paintedBounds (image), juce::Rectangle<int> (25, 201, 70, 56));
    // The three thumbs of the old scale went with the change; this is the one drawn since.
    EXPECT_EQ (cache.getContents().thumbImages, 1);
}

TEST_F (RenderCacheTest, UserBadgeIsKeptPerSizeVariantAndSchemeAndDrawnWhereAsked)
{
    juce::Image target (juce::Image::ARGB, 200, 120, true);
    const juce::Rectangle<int> firstPlace (10, 10, 40, 100), secondPlace (110, 10, 40, 100);

    {
        juce::Graphics g (target);
        lf.drawUserIcon (g, firstPlace.toFloat(), 0);
    }
    EXPECT_GT (countPixels (target, hasRgb (0xffffff), firstPlace), 200);
    // Without its top 70 rows the place keeps the last 30, where the caption is.
    EXPECT_GT (countPixels (target, hasRgb (0xffffff), firstPlace.withTrimmedTop (70)), 5); // "USER" below the head

    // Cleared so that white pixels of the first badge can't be taken for ones drawn by the second
    // call.
    target.clear (target.getBounds());
    {
        juce::Graphics g (target);
        lf.drawUserIcon (g, secondPlace.toFloat(), 0);
    }
    // The same size and variant at another place is served by the first image, so the place is not
    // part of what it is kept by.
    EXPECT_EQ (cache.getContents().userIconImages, 1);
    EXPECT_EQ (countPixels (target, hasRgb (0xffffff), firstPlace), 0);
    EXPECT_GT (countPixels (target, hasRgb (0xffffff), secondPlace), 200);

    {
        juce::Graphics g (target);
        lf.drawUserIcon (g, secondPlace.toFloat(), 1);
        lf.drawUserIcon (g, { 0.0f, 0.0f, 0.0f, 10.0f }, 0); // no pixels: nothing made, nothing drawn
    }
    EXPECT_EQ (cache.getContents().userIconImages, 2);

    // Drawn while the light scheme is in force, the caption is grey.
    TeskLightLookAndFeel light;
    // `lf` still does the drawing and owns the cache; only the default changes, and the badge
    // takes its scheme from that.
    juce::LookAndFeel::setDefaultLookAndFeel (&light);
    target.clear (target.getBounds());
    {
        juce::Graphics g (target);
        lf.drawUserIcon (g, firstPlace.toFloat(), 0);
    }
    // Put back at once, as `light` ends with this test and must not stay the default after that.
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);

    // Same size and variant as the first badge, so the scheme alone accounts for the third image.
    EXPECT_EQ (cache.getContents().userIconImages, 3);
    EXPECT_GT (countPixels (target, hasRgb (0x575756), firstPlace.withTrimmedTop (70)), 5);
    EXPECT_EQ (countPixels (target, hasRgb (0xffffff), firstPlace.withTrimmedTop (70)), 0);
}

TEST_F (RenderCacheTest, AWideBadgeKeepsTheCaptionThatHangsBelowItsArea)
{
    // As the room panel asks for it: the head's lower half, and so the caption, reaches below the area.
    juce::Image target (juce::Image::ARGB, 200, 200, true);
    // The area ends at y = 90, and the target is tall enough to show what is drawn beyond it.
    const juce::Rectangle<int> place (60, 20, 42, 70);

    for (const auto scale : { 1.0f, 2.0f })
    {
        // A change of scale empties the cache, so index 0 below is the image made in this round
        // and not the one before.
        lf.setRenderScale (scale);
        target.clear (target.getBounds());
        {
            juce::Graphics g (target);
            lf.drawUserIcon (g, place.toFloat(), 0);
        }

        const auto image = cache.getUserIconImage (0);
        const auto drawn = paintedBounds (target);
        EXPECT_GT (drawn.getBottom(), place.getBottom() + 10) << "the caption below the head, at " << scale;
        // Looks at the last 12 painted rows: white there means that the caption itself was drawn,
        // not just some edge of the head.
        EXPECT_GT (countPixels (target, hasRgb (0xffffff), target.getBounds().withTop (drawn.getBottom() - 12)), 20) << scale;
        // The image is as wide as the area in device pixels: 42 at a scale of 1 and 84 at 2.
        EXPECT_EQ (image.getImage().getWidth(), (int) std::ceil (scale * place.getWidth()));
    }
}
