/*
 * Passes drawing calls on to a renderer and tells a callback what they did to the image. Each
 * shape, image or glyph goes through watch(), which copies the pixels around it before and after
 * drawing and reports an Operation with its fill, font and measurements. A stack of states mirrors
 * the renderer's transform, fill and opacity, so every call that changes one of these must update
 * both. Clipping is left to the renderer, and drawing inside a transparency layer is carried out
 * but not reported.
 */
#include "WatchingGraphicsContext.h"

#include <cmath>
#include <tuple>

namespace tavra::test::gallery
{
    namespace
    {
        /** The area's pixels, row after row. */
        std::vector<juce::uint32> copyPixels (juce::Image& image, juce::Rectangle<int> area)
        {
            // The area must lie inside the image, which watch() ensures by intersecting the two.
            // In an area 4 wide, pixel (1, 2) is stored at 2 * 4 + 1 = 9.
            std::vector<juce::uint32> pixels ((size_t) area.getWidth() * (size_t) area.getHeight());
            const juce::Image::BitmapData data (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                                juce::Image::BitmapData::readOnly);

            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                    pixels[(size_t) y * (size_t) area.getWidth() + (size_t) x] = data.getPixelColour (x, y).getARGB();

            return pixels;
        }

        /** The pixels a path covers, fractions of edge pixels included, by its own winding rule. */
        double coveredArea (const juce::Path& path)
        {
            // The edge table counts only what lies within these bounds; the extra pixel all round
            // leaves room for partly covered edges.
            const auto bounds = path.getBounds().getSmallestIntegerContainer().expanded (1);

            if (bounds.isEmpty())
                return 0.0;

            // Receives the edge table's pixels and runs, with alpha from 0 to 255 as the share
            // covered. A run of 4 pixels at alpha 51 adds 4 * 51 / 255 = 0.8. Positions are
            // ignored, since only the sum matters.
            struct Sum
            {
                double total = 0.0;
                void setEdgeTableYPos (int) noexcept                        {}
                void handleEdgeTablePixel (int, int alpha) noexcept         { total += alpha / 255.0; }
                void handleEdgeTablePixelFull (int) noexcept                { total += 1.0; }
                void handleEdgeTableLine (int, int width, int alpha) noexcept  { total += width * alpha / 255.0; }
                void handleEdgeTableLineFull (int, int width) noexcept      { total += width; }
            } sum;

            juce::EdgeTable (bounds, path, {}).iterate (sum);
            return sum.total;
        }

        /** The area a path covers and the length of its outlines, under the transform. */
        std::pair<double, double> measureShape (const juce::Path& path, const juce::AffineTransform& transform)
        {
            // Transforming first makes both results count in image pixels: a 10 x 4 rectangle
            // under a scale of 2 gives an area of 160 and a perimeter of 56.
            auto transformed = path;
            transformed.applyTransform (transform);

            double perimeter = 0.0;
            // Curves are followed as short straight lines within this tolerance, so their length
            // is approximate.
            juce::PathFlatteningIterator i (transformed, {}, 0.25f);
            juce::Point<float> start, previous;
            bool open = false;

            while (i.next())
            {
                const juce::Point<float> from (i.x1, i.y1), to (i.x2, i.y2);

                // The iterator returns only line segments, so a move to a new outline shows as a
                // segment that does not begin where the last one ended.
                if (! open || from != previous)
                {
                    start = from;
                    open = true;
                }

                perimeter += from.getDistanceFrom (to);
                previous = to;

                // A closing segment that the iterator does not return closes the outline back to its start.
                if (i.closesSubPath)
                {
                    if (to != start)
                        perimeter += to.getDistanceFrom (start);

                    open = false;
                }
            }

            return { coveredArea (transformed), perimeter };
        }
    }

    // A juce::Image is a handle to shared pixels, so image reads what renderer writes.
    WatchingGraphicsContext::WatchingGraphicsContext (const juce::Image& target, Callback callback)
        : image (target), renderer (target), onOperation (std::move (callback))
    {
        // This bottom entry is never popped, so states.back() can be used at any time.
        states.emplace_back();
    }

    WatchingGraphicsContext::~WatchingGraphicsContext() = default;

    // Calls draw exactly once, whether or not the operation is reported. Bounds and geometry are
    // in user coordinates; a null geometry leaves the shape's area and perimeter unmeasured.
    template <typename Draw>
    void WatchingGraphicsContext::watch (juce::Rectangle<float> userBounds, Shape kind, std::optional<int> glyph,
                                         const juce::Path* geometry, Draw&& draw)
    {
        const auto& state = states.back();

        // Edges are drawn a pixel or so beyond the shape's bounds; a shape wholly outside the clip draws nothing.
        const auto clip = renderer.getClipBounds().toFloat().transformedBy (state.transform).getSmallestIntegerContainer()
                              .getIntersection (image.getBounds());
        const auto shape = userBounds.transformedBy (state.transform).getSmallestIntegerContainer();
        // With a shape from x = 10 to 20 and a clip from 0 to 15, the copied area runs from 8 to
        // 16.
        const auto area = shape.expanded (2).getIntersection (clip.expanded (1)).getIntersection (image.getBounds());

        // Drawing in a layer reaches the image only when the layer ends, so comparing pixels here
        // would show no change.
        if (state.inLayer || ! onOperation || ! shape.intersects (clip) || area.isEmpty())
        {
            draw();
            return;
        }

        Operation operation;
        operation.shape = kind;
        operation.glyph = glyph;
        operation.font = renderer.getFont();
        operation.fill = state.fill;
        // The fill's own opacity and the one set apart from it are reported as one: 0.5 and 0.5
        // give 0.25.
        operation.fill.setOpacity (state.fill.getOpacity() * state.opacity);
        operation.area = area;
        // The point where the context's (0, 0) falls in the image; a glyph's own transform is not
        // part of it.
        operation.origin = juce::Point<float>().transformedBy (state.transform);

        if (geometry != nullptr)
            std::tie (operation.shapeArea, operation.shapePerimeter) = measureShape (*geometry, state.transform);

        operation.before = copyPixels (image, area);
        draw();
        operation.after = copyPixels (image, area);

        // A shape in a colour that changes nothing is told too: a mark no one can see.
        const auto transparent = ! operation.fill.isGradient() && operation.fill.colour.withMultipliedAlpha (operation.fill.getOpacity()).isTransparent();

        // A glyph or image that changes no pixel, such as a space, is left out.
        if (operation.before != operation.after || (kind != Shape::glyph && kind != Shape::image && ! transparent))
            onOperation (operation);
    }

    bool WatchingGraphicsContext::isVectorDevice() const          { return false; }
    float WatchingGraphicsContext::getPhysicalPixelScaleFactor()   { return renderer.getPhysicalPixelScaleFactor(); }

    void WatchingGraphicsContext::setOrigin (juce::Point<int> origin)
    {
        renderer.setOrigin (origin);
        // The new offset applies before the existing transform: an origin of (10, 0) set under a
        // scale of 2 lands at (20, 0). addTransform() keeps the same order.
        states.back().transform = juce::AffineTransform::translation (origin).followedBy (states.back().transform);
    }

    void WatchingGraphicsContext::addTransform (const juce::AffineTransform& transform)
    {
        renderer.addTransform (transform);
        states.back().transform = transform.followedBy (states.back().transform);
    }

    // Clips have no mirror in the states; watch() asks the renderer for the clip bounds, which are
    // in user coordinates, and transforms them itself.
    bool WatchingGraphicsContext::clipToRectangle (const juce::Rectangle<int>& r)              { return renderer.clipToRectangle (r); }
    bool WatchingGraphicsContext::clipToRectangleList (const juce::RectangleList<int>& list)   { return renderer.clipToRectangleList (list); }
    void WatchingGraphicsContext::excludeClipRectangle (const juce::Rectangle<int>& r)         { renderer.excludeClipRectangle (r); }
    void WatchingGraphicsContext::clipToPath (const juce::Path& path, const juce::AffineTransform& t)  { renderer.clipToPath (path, t); }
    void WatchingGraphicsContext::clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t)  { renderer.clipToImageAlpha (i, t); }
    bool WatchingGraphicsContext::clipRegionIntersects (const juce::Rectangle<int>& r)         { return renderer.clipRegionIntersects (r); }
    juce::Rectangle<int> WatchingGraphicsContext::getClipBounds() const                        { return renderer.getClipBounds(); }
    bool WatchingGraphicsContext::isClipEmpty() const                                          { return renderer.isClipEmpty(); }

    void WatchingGraphicsContext::saveState()
    {
        renderer.saveState();
        // Later changes touch only this copy, so popping it brings the earlier values back.
        states.push_back (states.back());
    }

    void WatchingGraphicsContext::restoreState()
    {
        renderer.restoreState();

        if (states.size() > 1)
            states.pop_back();
    }

    void WatchingGraphicsContext::beginTransparencyLayer (float opacity)
    {
        renderer.beginTransparencyLayer (opacity);
        states.push_back (states.back());
        // States saved inside the layer copy this flag, so drawing stays unreported until the
        // matching endTransparencyLayer(). Where layers are nested, the outer one's flag is then
        // still set.
        states.back().inLayer = true;
    }

    void WatchingGraphicsContext::endTransparencyLayer()
    {
        renderer.endTransparencyLayer();

        if (states.size() > 1)
            states.pop_back();
    }

    void WatchingGraphicsContext::setFill (const juce::FillType& fill)
    {
        renderer.setFill (fill);
        states.back().fill = fill;
    }

    void WatchingGraphicsContext::setOpacity (float opacity)
    {
        renderer.setOpacity (opacity);
        states.back().opacity = opacity;
    }

    void WatchingGraphicsContext::setInterpolationQuality (juce::Graphics::ResamplingQuality quality)
    {
        renderer.setInterpolationQuality (quality);
    }

    void WatchingGraphicsContext::fillRect (const juce::Rectangle<int>& r, bool replace)
    {
        juce::Path shape;
        shape.addRectangle (r);
        watch (r.toFloat(), Shape::rectangle, {}, &shape, [&] { renderer.fillRect (r, replace); });
    }

    void WatchingGraphicsContext::fillRect (const juce::Rectangle<float>& r)
    {
        juce::Path shape;
        shape.addRectangle (r);
        watch (r, Shape::rectangle, {}, &shape, [&] { renderer.fillRect (r); });
    }

    void WatchingGraphicsContext::fillRectList (const juce::RectangleList<float>& list)
    {
        // Overlapping rectangles count once in the area but in full in the perimeter: two of 10 x
        // 10 sharing a 5 x 10 strip give 150 and 80.
        juce::Path shape;

        for (const auto& r : list)
            shape.addRectangle (r);

        watch (list.getBounds(), Shape::rectangle, {}, &shape, [&] { renderer.fillRectList (list); });
    }

    void WatchingGraphicsContext::fillPath (const juce::Path& path, const juce::AffineTransform& t)
    {
        // The path's own transform is applied here, and the state's follows in measureShape().
        auto shape = path;
        shape.applyTransform (t);
        watch (path.getBoundsTransformed (t), Shape::path, {}, &shape, [&] { renderer.fillPath (path, t); });
    }

    void WatchingGraphicsContext::drawImage (const juce::Image& drawn, const juce::AffineTransform& t)
    {
        watch (drawn.getBounds().toFloat().transformedBy (t), Shape::image, {}, nullptr, [&] { renderer.drawImage (drawn, t); });
    }

    void WatchingGraphicsContext::drawLine (const juce::Line<float>& line)
    {
        // The renderer draws a line a pixel wide.
        juce::Path shape;
        // The width also gives a horizontal line some height; with none, its bounds could miss the
        // clip test in watch() and go unreported.
        shape.addLineSegment (line, 1.0f);
        watch (shape.getBounds(), Shape::path, {}, &shape, [&] { renderer.drawLine (line); });
    }

    void WatchingGraphicsContext::setFont (const juce::Font& font)  { renderer.setFont (font); }
    const juce::Font& WatchingGraphicsContext::getFont()            { return renderer.getFont(); }

    void WatchingGraphicsContext::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
    {
        const auto& font = renderer.getFont();
        juce::Path outline;

        if (auto typeface = font.getTypefacePtr())
            typeface->getOutlineForGlyph (glyphNumber, outline);

        const auto height = font.getHeight();
        // Outlines come at a font height of 1. At height 20 and a horizontal scale of 0.5, x is
        // multiplied by 10 and y by 20; t follows, so its offset is not scaled.
        const auto bounds = outline.getBoundsTransformed (juce::AffineTransform::scale (height * font.getHorizontalScale(), height).followedBy (t));
        watch (bounds, Shape::glyph, glyphNumber, nullptr, [&] { renderer.drawGlyph (glyphNumber, t); });
    }
}
