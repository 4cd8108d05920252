/*
 * Compares two pictures once, in the constructor, and keeps the counts and a marked picture that
 * the const methods only read. Pixels inside both pictures are measured by their worst channel,
 * counted when beyond the tolerance and painted red or grey; pixels outside the shared area are
 * painted magenta and not counted. The verdict and the sentence both look at the sizes first,
 * because the counts cover just the shared area.
 */
#include "ImageDifference.h"

#include <cstdlib>

namespace tavra::test::gallery
{
    namespace
    {
        int channelDifference (juce::Colour a, juce::Colour b)
        {
            // The getters' unsigned bytes are promoted to int before the subtraction, so 10 - 14
            // gives -4 and not a wrapped 252.
            return juce::jmax (std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                               std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
        }

        // Brightness runs from 0 to 1, so the grey runs from 96 for black to 160 for white.
        juce::Colour faded (juce::Colour colour)
        {
            // Dim enough that the red marks stand out on any scheme, clear enough to see where they are.
            const auto grey = (juce::uint8) (96 + colour.getPerceivedBrightness() * 64.0f);
            return juce::Colour (grey, grey, grey);
        }
    }

    ImageDifference::ImageDifference (const juce::Image& snapshot, const juce::Image& reference, PixelTolerance allowed)
        : tolerance (allowed), snapshotSize (snapshot.getBounds()), referenceSize (reference.getBounds())
    {
        const auto both = snapshotSize.getIntersection (referenceSize);
        const auto either = snapshotSize.getUnion (referenceSize);
        // Whole-number division: 200 x 150 shared pixels allow 30000 / 20000 = 1 stray, and fewer
        // than 20000 allow none. The lower bound of 1 avoids a division by zero.
        allowedBeyond = both.getWidth() * both.getHeight() / juce::jmax (1, tolerance.pixelsPerStray);

        image = juce::Image (juce::Image::RGB, juce::jmax (1, either.getWidth()), juce::jmax (1, either.getHeight()), true);
        const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        const juce::Image::BitmapData shot (snapshot, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData ref (reference, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < either.getHeight(); ++y)
        {
            for (int x = 0; x < either.getWidth(); ++x)
            {
                // Must come before the reads below, which are valid only inside both pictures.
                // With 12 x 10 against 10 x 12, the corner that neither has is magenta too.
                if (! both.contains (x, y))
                {
                    out.setPixelColour (x, y, juce::Colours::magenta);
                    continue;
                }

                const auto expected = ref.getPixelColour (x, y);
                const auto difference = channelDifference (shot.getPixelColour (x, y), expected);
                largestDifference = juce::jmax (largestDifference, difference);

                // Strictly more: with 3 levels a difference of 3 passes and 4 counts.
                if (difference > tolerance.levels)
                {
                    ++pixelsBeyond;
                    out.setPixelColour (x, y, juce::Colours::red);
                }
                else
                {
                    out.setPixelColour (x, y, faded (expected));
                }
            }
        }
    }

    bool ImageDifference::matches() const
    {
        return ! sizesDiffer() && pixelsBeyond <= allowedBeyond;
    }

    juce::String ImageDifference::describe() const
    {
        const auto size = [] (juce::Rectangle<int> r) { return juce::String (r.getWidth()) + " x " + juce::String (r.getHeight()); };

        if (sizesDiffer())
            return "is " + size (snapshotSize) + " pixels, its reference " + size (referenceSize);

        return juce::String (pixelsBeyond) + " of " + juce::String (snapshotSize.getWidth() * snapshotSize.getHeight())
             + " pixels differ by more than " + juce::String (tolerance.levels) + " levels (at most "
             + juce::String (allowedBeyond) + " may; the largest difference is " + juce::String (largestDifference) + " levels)";
    }
}
