/*
 * Turns a rendered ARGB image into a short list of parts that can be drawn back cheaply.
 * Construction trims the image to its visible content, copies that and hands it to cut(), which
 * walks it band by band and fills parts with solid rectangles and sub-images. draw() replays that
 * list when the context has the image's own scale, and otherwise draws the kept image whole. The
 * parts depend on the pixels, so whatever changes the pixels has to build a new object, as
 * withHalvedAlpha() does. A null image is the empty state: it has no parts and draws nothing.
 */
#include "shared/gui/drawing/CachedImage.h"

#include <algorithm>
#include <cmath>

namespace shared::ui
{
    namespace
    {
        // Rows cut together: fewer pieces against tighter ones. A fill pays from this many columns on, and an
        // empty stretch is skipped from this many on; shorter ones go into a piece.
        constexpr int bandHeight = 8;
        // A run is filled from exactly 16 columns on; one of 15 goes into a piece with its
        // neighbours.
        constexpr int shortestFill = 16;
        constexpr int shortestGap = 8;

        /** The pixel as 0xAARRGGBB, premultiplied. */
        juce::uint32 pixelAt (const juce::Image::BitmapData& data, int x, int y)
        {
            // The cast holds for ARGB data only, which the public constructor checks before pixels
            // are read. Coordinates are not checked here, so callers stay inside the image.
            return reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getInARGBMaskOrder();
        }

        bool isTransparent (juce::uint32 pixel)  { return (pixel >> 24) == 0; }
        bool isOpaque (juce::uint32 pixel)       { return (pixel >> 24) == 0xff; }

        // The smallest rectangle that holds every pixel with some alpha, or an empty one if there
        // is none.
        juce::Rectangle<int> contentBoundsOf (const juce::Image& image)
        {
            const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
            // The limits start inverted, so the first visible pixel sets all four, and right stays
            // -1 only when nothing was found.
            int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (! isTransparent (pixelAt (data, x, y)))
                    {
                        left = juce::jmin (left, x);
                        right = juce::jmax (right, x);
                        top = juce::jmin (top, y);
                        bottom = juce::jmax (bottom, y);
                    }

            // right and bottom are the last visible pixels, while a rectangle ends one past them:
            // a single pixel at (3, 5) gives (3, 5) with size 1 x 1.
            return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
        }
    }

    CachedImage::CachedImage (const juce::Image& rendered, float imageScale)
    {
        // Anything but ARGB leaves the object null, since pixelAt() reads the data as ARGB pixels.
        if (rendered.isNull() || rendered.getFormat() != juce::Image::ARGB)
            return;

        const auto content = contentBoundsOf (rendered);

        // A wholly transparent rendering stays null too, so that drawing it costs nothing.
        if (content.isEmpty())
            return;

        // A transparent pixel around what is kept: resampled, its edges blend with nothing as before.
        const auto kept = content.expanded (1).getIntersection (rendered.getBounds());

        *this = CachedImage (rendered.getClippedImage (kept).createCopy(), kept, imageScale);
    }

    // Takes an image that is already trimmed, with its place in the rendering. A scale of zero or
    // less becomes 1, because draw() divides by it.
    CachedImage::CachedImage (const juce::Image& keptImage, juce::Rectangle<int> keptBounds, float imageScale)
        : image (keptImage), bounds (keptBounds), scale (imageScale > 0.0f ? imageScale : 1.0f)
    {
        cut();
    }

    // The result is cut afresh: no pixel is opaque once halved, so what were fills here become
    // pieces there.
    CachedImage CachedImage::withHalvedAlpha() const
    {
        if (isNull())
            return {};

        // juce::Image objects share their pixels when copied, so without createCopy() the halving
        // would reach this object's image and its pieces as well.
        auto copy = image.createCopy();
        copy.multiplyAllAlphas (0.5f);
        return CachedImage (copy, bounds, scale);
    }

    // Rebuilds parts from image. Each band is sorted in steps: classify the columns, mark the wide
    // solid runs, find solid lines in what is left, then gather the remaining columns into pieces.
    // Later steps rely on the marks of earlier ones, so their order matters.
    void CachedImage::cut()
    {
        parts.clear();
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        const auto width = image.getWidth();

        const auto isEmptyRow = [&] (int y)
        {
            for (int x = 0; x < width; ++x)
                if (! isTransparent (pixelAt (data, x, y)))
                    return false;

            return true;
        };

        // These hold one entry per column and are rewritten for each band: the column's kind, its
        // top pixel, and whether a fill through the whole band draws it. covered holds one entry
        // per pixel of the band, at row * width + x.
        enum class Column { empty, oneColour, mixed };
        std::vector<Column> kinds ((size_t) width);
        std::vector<juce::uint32> colours ((size_t) width);
        std::vector<bool> bandFilled ((size_t) width), covered;

        for (int top = 0; top < image.getHeight();)
        {
            // A band starts on a row that holds something: what stands alone (a label, a line) takes few bands.
            if (isEmptyRow (top))
            {
                ++top;
                continue;
            }

            // The last band may be shorter: with 20 rows and content from row 0 on without a gap,
            // the bands have 8, 8 and 4 rows.
            const auto rows = juce::jmin (bandHeight, image.getHeight() - top);
            const auto at = [&] (int x, int row) { return pixelAt (data, x, top + row); };

            for (int x = 0; x < width; ++x)
            {
                // A column is of one colour only if its top pixel is opaque and the others equal
                // it; a translucent column of one colour counts as mixed, as a fill stands for
                // opaque pixels only.
                const auto first = at (x, 0);
                auto empty = isTransparent (first), same = isOpaque (first);

                for (int row = 1; row < rows; ++row)
                {
                    const auto pixel = at (x, row);
                    empty = empty && isTransparent (pixel);
                    same = same && pixel == first;
                }

                kinds[(size_t) x] = empty ? Column::empty : (same ? Column::oneColour : Column::mixed);
                colours[(size_t) x] = first;
            }

            // One past the last column that has the same kind and the same top pixel as column x.
            const auto runEnd = [&] (int x)
            {
                auto end = x + 1;

                while (end < width && kinds[(size_t) end] == kinds[(size_t) x] && colours[(size_t) end] == colours[(size_t) x])
                    ++end;

                return end;
            };

            // Runs of one opaque colour through the whole band: one fill each.
            for (int x = 0; x < width;)
            {
                const auto end = runEnd (x);
                const auto filled = kinds[(size_t) x] == Column::oneColour && end - x >= shortestFill;
                std::fill (bandFilled.begin() + x, bandFilled.begin() + end, filled);
                x = end;
            }

            // Runs of one opaque colour along a row (a line): filled too, so that the pieces beside them stay narrow.
            covered.assign ((size_t) (rows * width), false);
            // An index, as the push_backs below may move the vector's storage and would invalidate
            // an iterator.
            const auto firstRowFill = parts.size();
            std::vector<Part> rowFills;

            for (int row = 0; row < rows; ++row)
            {
                for (int x = 0; x < width;)
                {
                    // A pixel that is not opaque, or is already in a band fill, gives a run of
                    // one, too short for a fill, and the scan moves on by one column.
                    const auto colour = at (x, row);
                    auto end = x + 1;

                    if (! bandFilled[(size_t) x] && isOpaque (colour))
                        while (end < width && ! bandFilled[(size_t) end] && at (end, row) == colour)
                            ++end;

                    if (end - x >= shortestFill)
                    {
                        std::fill (covered.begin() + row * width + x, covered.begin() + row * width + end, true);
                        const juce::Rectangle<int> area (x, top + row, end - x, 1);

                        // The same run on the row above grows by this row.
                        auto above = std::find_if (rowFills.begin(), rowFills.end(), [&] (const Part& fill)
                        {
                            return fill.area.getBottom() == area.getY() && fill.area.getX() == x
                                && fill.area.getWidth() == area.getWidth() && fill.fill.getARGB() == colour;
                        });

                        if (above != rowFills.end())
                            above->area.setHeight (above->area.getHeight() + 1);
                        else
                            rowFills.push_back ({ area, juce::Colour (colour), {} });
                    }

                    x = end;
                }
            }

            // What the row fills draw is left out of the pieces.
            if (! rowFills.empty())
                for (int x = 0; x < width; ++x)
                {
                    // Band-filled columns must keep their kind and colour: runEnd() reads both
                    // again when their fill is added below.
                    if (bandFilled[(size_t) x] || kinds[(size_t) x] == Column::empty)
                        continue;

                    // A column counts as empty when each of its pixels is covered by a row fill or
                    // transparent. One with anything else goes whole into a piece, where its
                    // covered pixels repaint the fill in the same opaque colour.
                    auto empty = true;

                    for (int row = 0; row < rows && empty; ++row)
                        empty = covered[(size_t) (row * width + x)] || isTransparent (at (x, row));

                    kinds[(size_t) x] = empty ? Column::empty : Column::mixed;
                }

            // The open piece, from pieceStart to one past its last column with content; -1 means
            // none is open.
            int pieceStart = -1, pieceEnd = -1;

            const auto flushPiece = [&]
            {
                if (pieceStart >= 0)
                {
                    const juce::Rectangle<int> area (pieceStart, top, pieceEnd - pieceStart, rows);
                    // The clipped image refers to the pixels of image instead of copying them.
                    parts.push_back ({ area, {}, image.getClippedImage (area) });
                }

                pieceStart = pieceEnd = -1;
            };

            for (int x = 0; x < width;)
            {
                const auto end = bandFilled[(size_t) x] ? runEnd (x) : x + 1;

                if (bandFilled[(size_t) x])
                {
                    flushPiece();
                    parts.push_back ({ { x, top, end - x, rows }, juce::Colour (colours[(size_t) x]), {} }); // opaque: not premultiplied
                    x = end;
                    continue;
                }

                // A short gap leaves the piece open. Content in columns 0 to 9 and 15 to 20 makes
                // one piece of 21 columns, as the gap of 5 is under 8; with a gap of 8 it would
                // make two. pieceEnd moves only on content, so a gap before a fill or the right
                // edge is not included.
                auto gapEnd = x;

                while (gapEnd < width && ! bandFilled[(size_t) gapEnd] && kinds[(size_t) gapEnd] == Column::empty)
                    ++gapEnd;

                if (gapEnd > x)
                {
                    if (gapEnd - x >= shortestGap || gapEnd == width)
                        flushPiece();

                    x = gapEnd;
                    continue;
                }

                if (pieceStart < 0)
                    pieceStart = x;

                pieceEnd = x + 1;
                ++x;
            }

            flushPiece();
            parts.insert (parts.begin() + (std::ptrdiff_t) firstRowFill, rowFills.begin(), rowFills.end());
            top += rows;
        }
    }

    void CachedImage::draw (juce::Graphics& g, juce::Point<int> deviceOffset) const
    {
        if (isNull())
            return;

        juce::Graphics::ScopedSaveState state (g);
        // Images are drawn at the context's current opacity, so one left by the caller would show
        // through here.
        g.setOpacity (1.0f);
        const auto origin = bounds.getPosition() + deviceOffset;

        // Resampled (a context at another scale than the image's, until the window sets the new one), pieces
        // would each be blurred on their own and show their seams: the image goes whole.
        if (std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - scale) >= 0.001f)
        {
            // The translation is in device pixels and the scaling follows it: an origin of (10, 4)
            // at scale 2 lands on (5, 2) in the component's coordinates.
            g.drawImageTransformed (image, juce::AffineTransform::translation (origin.toFloat()).scaled (1.0f / scale));
            return;
        }

        // At its own scale every piece lands on whole device pixels: the renderer copies it instead of
        // resampling, and rounds a placement that falls between pixels to the nearest.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

        for (const auto& part : parts)
        {
            const auto area = part.area + origin;

            if (part.piece.isNull())
            {
                g.setColour (part.fill);
                g.fillRect (area.toFloat() / scale);
            }
            else
            {
                g.setOpacity (1.0f);
                g.drawImageTransformed (part.piece, juce::AffineTransform::translation ((float) area.getX(), (float) area.getY())
                                                        .scaled (1.0f / scale));
            }
        }
    }

    // A null piece is what marks a part as a fill, here as in draw().
    int CachedImage::getNumFills() const noexcept
    {
        int fills = 0;

        for (const auto& part : parts)
            fills += part.piece.isNull() ? 1 : 0;

        return fills;
    }

    int CachedImage::getNumPieces() const noexcept
    {
        return (int) parts.size() - getNumFills();
    }
}
