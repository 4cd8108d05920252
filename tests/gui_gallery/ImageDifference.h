#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tavra::test::gallery
{
    /** How far a snapshot may stray from its reference and still match it. Anti-aliasing and glyph
        rendering may shift the shade of a few edge pixels; a changed drawing changes a line or an area.
    */
    struct PixelTolerance
    {
        /** Each channel (alpha too) may differ by this many levels of 255. */
        int levels = 3;

        /** Of this many pixels, one may differ by more than the levels. */
        int pixelsPerStray = 20000;
    };

    /** A snapshot compared pixel by pixel with its reference. */
    class ImageDifference
    {
    public:
        ImageDifference (const juce::Image& snapshot, const juce::Image& reference, PixelTolerance tolerance = {});

        /** Same size, and no more pixels beyond the levels than the tolerance allows. */
        bool matches() const;

        bool sizesDiffer() const                { return snapshotSize != referenceSize; }
        int getPixelsBeyond() const             { return pixelsBeyond; }
        int getAllowedPixelsBeyond() const      { return allowedBeyond; }

        /** What differs, in a sentence: the sizes, or how many pixels by how much. */
        juce::String describe() const;

        /** The two pictures over each other, for a person to find the change: the reference faded to grey,
            pixels beyond the tolerance red, pixels that only one of the pictures has magenta.
        */
        const juce::Image& getImage() const     { return image; }

    private:
        PixelTolerance tolerance;
        juce::Rectangle<int> snapshotSize, referenceSize;
        int pixelsBeyond = 0, allowedBeyond = 0, largestDifference = 0;
        juce::Image image;
    };
}
