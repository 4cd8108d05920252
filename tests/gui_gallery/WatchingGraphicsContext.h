#pragma once

#include "shared/gui/drawing/LiveDrawingContext.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>
#include <vector>

namespace tavra::test::gallery
{
    /** A software renderer into an image that tells, after each drawing operation, what that operation
        changed: the pixels of the device area it could reach, before and after it. Operations inside a
        transparency layer are drawn but not told, since their pixels reach the image only when the layer
        ends. Whatever keeps drawn parts as pictures draws them live into it (LiveDrawingContext), so that
        every text and mark arrives as an operation of its own.

            juce::Image image (juce::Image::ARGB, w, h, true);
            WatchingGraphicsContext context (image, [] (const auto& operation) { ... });
            juce::Graphics g (context);
            component.paintEntireComponent (g, true);
    */
    class WatchingGraphicsContext : public juce::LowLevelGraphicsContext,
                                    public shared::ui::LiveDrawingContext
    {
    public:
        /** What an operation drew. */
        enum class Shape { rectangle, path, image, glyph };

        /** One drawing operation and the pixels it could have changed, row by row over the area. */
        struct Operation
        {
            Shape shape = Shape::rectangle;
            std::optional<int> glyph;       // the glyph's number when it drew text
            juce::Font font;                // the font it was drawn in (text)
            juce::FillType fill;            // the fill, its opacity multiplied by the context's
            juce::Point<float> origin;      // where the user space's origin lies in the image: the painting component's
            double shapeArea = 0.0;         // of a rectangle or path, in the image's pixels
            double shapePerimeter = 0.0;
            juce::Rectangle<int> area;      // in the image's pixels
            std::vector<juce::uint32> before, after;   // ARGB, area.getWidth() per row

            juce::Colour beforeAt (int x, int y) const   { return juce::Colour (before[index (x, y)]); }
            juce::Colour afterAt (int x, int y) const    { return juce::Colour (after[index (x, y)]); }
            bool changedAt (int x, int y) const          { return before[index (x, y)] != after[index (x, y)]; }

        private:
            size_t index (int x, int y) const            { return (size_t) (y - area.getY()) * (size_t) area.getWidth() + (size_t) (x - area.getX()); }
        };

        using Callback = std::function<void (const Operation&)>;

        WatchingGraphicsContext (const juce::Image& target, Callback onOperation);
        ~WatchingGraphicsContext() override;

        bool isVectorDevice() const override;
        void setOrigin (juce::Point<int>) override;
        void addTransform (const juce::AffineTransform&) override;
        float getPhysicalPixelScaleFactor() override;

        bool clipToRectangle (const juce::Rectangle<int>&) override;
        bool clipToRectangleList (const juce::RectangleList<int>&) override;
        void excludeClipRectangle (const juce::Rectangle<int>&) override;
        void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
        void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override;
        bool clipRegionIntersects (const juce::Rectangle<int>&) override;
        juce::Rectangle<int> getClipBounds() const override;
        bool isClipEmpty() const override;

        void saveState() override;
        void restoreState() override;
        void beginTransparencyLayer (float opacity) override;
        void endTransparencyLayer() override;

        void setFill (const juce::FillType&) override;
        void setOpacity (float) override;
        void setInterpolationQuality (juce::Graphics::ResamplingQuality) override;

        void fillRect (const juce::Rectangle<int>&, bool replaceExistingContents) override;
        void fillRect (const juce::Rectangle<float>&) override;
        void fillRectList (const juce::RectangleList<float>&) override;
        void fillPath (const juce::Path&, const juce::AffineTransform&) override;
        void drawImage (const juce::Image&, const juce::AffineTransform&) override;
        void drawLine (const juce::Line<float>&) override;

        void setFont (const juce::Font&) override;
        const juce::Font& getFont() override;
        void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

    private:
        struct State
        {
            juce::AffineTransform transform;
            juce::FillType fill;
            float opacity = 1.0f;
            bool inLayer = false;
        };

        /** Draws, and tells what changed inside the bounds (in user space, under the transform). The
            geometry is the shape's, in user space.
        */
        template <typename Draw>
        void watch (juce::Rectangle<float> userBounds, Shape shape, std::optional<int> glyph, const juce::Path* geometry, Draw&& draw);

        juce::Image image;
        juce::LowLevelGraphicsSoftwareRenderer renderer;
        Callback onOperation;
        std::vector<State> states;
    };
}
