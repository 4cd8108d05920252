/*
 * Checks the comparison by planting known changes into copies of a stored picture and looking at
 * the verdict, the stray count and the marked image. A table pairs each change with the verdict it
 * should get, and the first test runs through it; the helpers that shift, scatter or draw edit the
 * image they are given in place. The second test checks where red appears, and the third uses two
 * small blank images of unequal height to check magenta.
 */
#include "ImageDifference.h"

#include <gtest/gtest.h>

#include <functional>

using tavra::test::gallery::ImageDifference;
using tavra::test::gallery::PixelTolerance;

namespace
{
    /** A real snapshot: the changes below are planted into copies of it. */
    juce::Image referencePicture()
    {
        // A file that can't be loaded gives a null image, which is why the tests using this assert
        // isValid() before touching pixels.
        return juce::ImageFileFormat::loadFrom (juce::File (TAVRA_GUI_GALLERY_REFERENCES).getChildFile ("control-dark-buttons.png"));
    }

    /** A colour far from the pixel's own, whatever its shade. */
    juce::Colour opposite (juce::Colour colour)
    {
        return colour.getPerceivedBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white;
    }

    void shift (juce::Image& image, juce::Rectangle<int> area, const std::function<int (int x, int y)>& levels)
    {
        // The sum is an int and is clamped before the cast, so 254 + 3 stays at 255 and does not
        // wrap to 1.
        const auto moved = [] (juce::uint8 channel, int by) { return (juce::uint8) juce::jlimit (0, 255, channel + by); };

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const auto by = levels (x, y);
                image.setPixelAt (x, y, juce::Colour (moved (c.getRed(), by), moved (c.getGreen(), by), moved (c.getBlue(), by), c.getAlpha()));
            }
    }

    /** Pixels spread over the picture set to a far colour. */
    void strayPixels (juce::Image& image, int count)
    {
        const auto pixels = image.getWidth() * image.getHeight();

        for (int i = 0; i < count; ++i)
        {
            // Dividing by count + 1 keeps the positions inside the picture: 3 strays in 100 pixels
            // land at 25, 50 and 75. The long long keeps the product from overflowing an int.
            const auto at = (int) ((long long) (i + 1) * pixels / (count + 1));
            const auto x = at % image.getWidth(), y = at / image.getWidth();
            image.setPixelAt (x, y, opposite (image.getPixelAt (x, y)));
        }
    }

    /** A one-pixel-wide vertical line across the first button: the smallest change a drawing makes. */
    const juce::Rectangle<int> plantedLine { 70, 20, 1, 40 };

    // Changes 40 pixels, so it fails the comparison only while fewer than 40 strays are allowed,
    // that is below 800000 pixels at the default tolerance.
    void drawLine (juce::Image& image)
    {
        for (int y = plantedLine.getY(); y < plantedLine.getBottom(); ++y)
            image.setPixelAt (plantedLine.getX(), y, opposite (image.getPixelAt (plantedLine.getX(), y)));
    }

    int allowedStrays (const juce::Image& image)
    {
        // Rounds down just as the constructor of ImageDifference does, so that the case with one
        // stray more sits right past the limit.
        return image.getWidth() * image.getHeight() / PixelTolerance().pixelsPerStray;
    }

    struct PlantedChange
    {
        const char* change;
        std::function<juce::Image (juce::Image)> plant;
        bool matches;
    };

    const PlantedChange plantedChanges[] = {
        { "none", [] (juce::Image copy) { return copy; }, true },
        { "anti-aliasing noise: every channel moved up or down by the tolerated levels",
          [] (juce::Image copy)
          {
              // A checkerboard of +3 and -3 by default. The comparison counts strictly greater
              // differences, so not one pixel counts however many have moved.
              shift (copy, copy.getBounds(), [] (int x, int y) { return (x + y) % 2 == 0 ? PixelTolerance().levels : -PixelTolerance().levels; });
              return copy;
          }, true },
        { "as many stray pixels as tolerated", [] (juce::Image copy) { strayPixels (copy, allowedStrays (copy)); return copy; }, true },
        { "one stray pixel more than tolerated", [] (juce::Image copy) { strayPixels (copy, allowedStrays (copy) + 1); return copy; }, false },
        { "a line one pixel wide", [] (juce::Image copy) { drawLine (copy); return copy; }, false },
        { "a button's colour a little brighter",
          [] (juce::Image copy) { shift (copy, { 20, 20, 120, 40 }, [] (int, int) { return PixelTolerance().levels + 3; }); return copy; }, false },
        { "one more row of pixels",
          [] (juce::Image copy)
          {
              juce::Image taller (juce::Image::ARGB, copy.getWidth(), copy.getHeight() + 1, true);
              juce::Graphics (taller).drawImageAt (copy, 0, 0);
              return taller;
          }, false },
    };
}

TEST (ImageDifference, ToleratesRenderingNoiseButNotAChangedLineColourOrSize)
{
    const auto reference = referencePicture();
    ASSERT_TRUE (reference.isValid());
    // With at least 2 strays allowed, which takes 40000 pixels, the tolerated case really plants
    // some.
    ASSERT_GT (allowedStrays (reference), 1) << "the picture is too small to show the tolerated strays";

    for (const auto& [change, plant, matches] : plantedChanges)
    {
        // juce::Image is a handle to shared pixels, so without createCopy() a change planted in
        // place would land in the reference as well and go unnoticed.
        const auto snapshot = plant (reference.createCopy());
        const ImageDifference difference (snapshot, reference);
        EXPECT_EQ (difference.matches(), matches) << change << ": " << difference.describe();
    }
}

TEST (ImageDifference, MarksExactlyThePixelsBeyondTheToleranceInRed)
{
    const auto reference = referencePicture();
    ASSERT_TRUE (reference.isValid());

    auto snapshot = reference.createCopy();
    drawLine (snapshot);
    const ImageDifference difference (snapshot, reference);

    EXPECT_EQ (difference.getPixelsBeyond(), plantedLine.getHeight());
    ASSERT_EQ (difference.getImage().getBounds(), reference.getBounds());

    int red = 0;

    for (int y = 0; y < reference.getHeight(); ++y)
        for (int x = 0; x < reference.getWidth(); ++x)
            if (difference.getImage().getPixelAt (x, y) == juce::Colours::red)
            {
                ++red;
                EXPECT_TRUE (plantedLine.contains (x, y)) << x << ", " << y;
            }

    // Together with the check inside the loop this proves an exact match: no red lies off the
    // line, and 40 red pixels fill it.
    EXPECT_EQ (red, plantedLine.getHeight());
}

TEST (ImageDifference, ShowsTheRowsOnlyOnePictureHasInMagenta)
{
    const juce::Image reference (juce::Image::ARGB, 10, 10, true);
    const juce::Image snapshot (juce::Image::ARGB, 10, 12, true);
    const ImageDifference difference (snapshot, reference);

    EXPECT_FALSE (difference.matches());
    EXPECT_TRUE (difference.describe().contains ("10 x 12")) << difference.describe();
    ASSERT_EQ (difference.getImage().getHeight(), 12);
    // Rows 0 to 9 are shared, so row 9 is the last that is compared; rows 10 and 11 exist in the
    // snapshot alone.
    EXPECT_EQ (difference.getImage().getPixelAt (5, 11), juce::Colours::magenta);
    EXPECT_NE (difference.getImage().getPixelAt (5, 9), juce::Colours::magenta);
}
