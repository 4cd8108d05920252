#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace shared::ui
{
    /** An image rendered at a display scale, kept to be drawn back many times.

        The framework's software renderer blends every pixel of an image, transparent or not, and that
        costs far more than a plain fill. So the image is cut once, in bands of rows, into the parts that
        hold something: runs of one opaque colour (through a band, or along a row as a line) are drawn as
        fills, the rest as pieces of the image, and empty stretches are skipped. What is drawn is the same, pixel for pixel, as drawing the whole image.
    */
    class CachedImage
    {
    public:
        CachedImage() = default;

        /** rendered covers the component from its origin at the scale; only what is not transparent is kept. */
        CachedImage (const juce::Image& rendered, float scale);

        /** Draws it where it was rendered, at the component's origin, moved by whole device pixels. */
        void draw (juce::Graphics& g, juce::Point<int> deviceOffset = {}) const;

        /** The same with every alpha halved: what a disabled slider shows. */
        CachedImage withHalvedAlpha() const;

        bool isNull() const noexcept                        { return image.isNull(); }

        /** What was kept, and where it lies in the rendered image (device pixels). */
        const juce::Image& getImage() const noexcept        { return image; }
        juce::Rectangle<int> getBounds() const noexcept     { return bounds; }

        /** How many fills and image pieces one draw takes. */
        int getNumFills() const noexcept;
        int getNumPieces() const noexcept;

    private:
        struct Part
        {
            juce::Rectangle<int> area;  // in the rendered image's pixels
            juce::Colour fill;          // a run of one opaque colour, when piece is null
            juce::Image piece;
        };

        CachedImage (const juce::Image& kept, juce::Rectangle<int> keptBounds, float scale);
        void cut();

        juce::Image image;
        juce::Rectangle<int> bounds;
        float scale = 1.0f;
        std::vector<Part> parts;
    };
}
