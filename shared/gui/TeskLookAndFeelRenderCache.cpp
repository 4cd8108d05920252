/*
 * Draws the unchanging parts of sliders and the badge from stored images, rendering a part only
 * when no stored image matches. Each draw method first checks for a live drawing context and, if
 * it has one, draws straight into it and stores nothing. Otherwise it searches its own list for an
 * entry whose key matches, renders and appends one through the SliderDrawing functions if none
 * does, and draws the entry's image. The scale is not in any key, so a change of scale has to
 * empty the lists. An entry otherwise stays until the next clear, so anything that alters a part's
 * look must be in its key.
 */
#include "shared/gui/TeskLookAndFeelRenderCache.h"

#include "shared/gui/colours/SliderColourIds.h"
#include "shared/gui/drawing/LiveDrawingContext.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace shared::ui
{
    namespace
    {
        /** A transparent image covering the component from its origin to the rectangle's far corner at the
            scale; a null image when that has no pixels. Only what gets drawn in it is kept (CachedImage).
        */
        juce::Image makeImage (float right, float bottom, float scale)
        {
            // The far corner counts, not the size: the space left of and above the part is
            // included, so the image can be drawn back at the component's origin without an
            // offset.
            const auto width = scale * right;
            const auto height = scale * bottom;

            // Written as a negated range check so that a NaN, for which every comparison is false,
            // also gives the null image. Callers must test for null before drawing into the
            // result.
            if (! (width >= 1.0f && height >= 1.0f && width < 32768.0f && height < 32768.0f))
                return {};

            // Rounded up: a part ending within a pixel keeps that pixel.
            return juce::Image (juce::Image::ARGB, (int) std::ceil (width), (int) std::ceil (height), true);
        }

        /** The copy a disabled slider shows, made the first time it is asked for. */
        const CachedImage& disabledCopy (std::optional<CachedImage>& copy, const CachedImage& image)
        {
            // Made from the finished image, so nothing is rendered a second time. The copy lives
            // in the entry and goes with it when the cache is cleared.
            if (! copy.has_value())
                copy = image.withHalvedAlpha();

            // The reference points into a heap-allocated entry, so it stays valid when the list
            // grows, but not after clear.
            return *copy;
        }

        /** Draws straight into the graphics, half transparent for a disabled slider as its cached copy is. */
        template <typename Draw>
        void drawLive (juce::Graphics& g, bool enabled, Draw&& draw)
        {
            if (enabled)
            {
                draw();
                return;
            }

            // The layer fades the finished drawing as one. Halving each shape's own alpha instead
            // would let the lower shapes show through where shapes overlap. Begin and end must
            // stay paired around the draw call.
            g.beginTransparencyLayer (0.5f);
            draw();
            g.endTransparencyLayer();
        }

        /** What a knob's captions look like: they are part of its background image. */
        struct Captions
        {
            juce::String minText, maxText, unitsText;
            juce::Colour colour;
            SliderDrawing::RotaryLayout layout;

            // Compares only what the captions themselves depend on. The knob rectangle also sits
            // in the layout, but the cache lookup compares it separately. Box positions and font
            // heights must match exactly, so a caption that moves gets a new image.
            bool operator== (const Captions& other) const
            {
                const auto& a = layout;
                const auto& b = other.layout;
                return minText == other.minText && maxText == other.maxText && unitsText == other.unitsText
                    && colour == other.colour && a.minBox == b.minBox && a.maxBox == b.maxBox && a.unitsBox == b.unitsBox
                    && a.labelFontHeight == b.labelFontHeight && a.unitsFontHeight == b.unitsFontHeight;
            }
        };
    }

    // One knob background at one scale, in its plain and highlighted forms. Both forms are
    // rendered together, so moving the mouse over a knob never causes a render.
    struct TeskLookAndFeel::RenderCache::RotaryImage
    {
        juce::Rectangle<float> knob, scaledKnob;
        float startAngle, endAngle, scale;
        KnobStyle style;
        juce::Colour fill, ticks;
        Captions captions;
        CachedImage normal, highlighted;
        // Empty until the knob is first drawn disabled; getContents counts the entries where it is
        // filled.
        std::optional<CachedImage> disabled;
    };

    // One fader scale, found again by its unscaled bounds and text colour. The scaled values
    // record what it was rendered with.
    struct TeskLookAndFeel::RenderCache::ScaleImage
    {
        juce::Rectangle<float> bounds, scaledBounds;
        float scale;
        int thumbRadius;
        juce::Colour textColour;
        CachedImage image;
        std::optional<CachedImage> disabled;
    };

    // One badge. Only the size of its area is matched; the position is overwritten at each draw,
    // so one image serves badges of equal size in different places.
    struct TeskLookAndFeel::RenderCache::UserIconImage
    {
        juce::Rectangle<float> area;
        float scale;
        int variant;
        bool lightScheme;
        CachedImage image;
    };

    // One thumb, stored with its top at 0. The left edge does belong to the key, because the image
    // includes the space to the left of the thumb.
    struct TeskLookAndFeel::RenderCache::ThumbImage
    {
        juce::Rectangle<float> thumb;   // its top is not part of the key
        float scale;
        juce::Colour colour;
        CachedImage image;
    };

    TeskLookAndFeel::RenderCache::RenderCache (juce::LookAndFeel& lookAndFeel)
        : owner (lookAndFeel)
    {
    }

    // Defaulted here rather than in the header, because the lists own entry types that are only
    // complete in this file and unique_ptr needs the complete type to delete them.
    TeskLookAndFeel::RenderCache::~RenderCache() = default;

    // The value is stored as given; the draw methods pass it through usableScale when they use it.
    // Without the clear, lookups would go on finding images rendered at the old scale.
    void TeskLookAndFeel::RenderCache::setScale (float newScale)
    {
        scale = newScale;
        clear();
    }

    // Disabled copies go too, since the entries own them. The next draw of each part renders it
    // again with the colours and properties of that moment.
    void TeskLookAndFeel::RenderCache::clear()
    {
        rotaryImages.clear();
        scaleImages.clear();
        userIconImages.clear();
        thumbImages.clear();
    }

    //==============================================================================
    void TeskLookAndFeel::RenderCache::drawRotaryBackground (juce::Graphics& g, const SliderDrawing::RotaryLayout& layout,
                                                             float startAngle, float endAngle, juce::Slider& slider,
                                                             KnobStyle style, bool highlighted)
    {
        const auto& knob = layout.knob;
        // Fill, captions and ticks are resolved on every draw, before the lookup, because they are
        // part of the key: a changed colour or text then misses the old entry and makes a new one.
        const auto fill = SliderDrawing::knobFillColour (slider, style);
        const Captions captions { SliderDrawing::captionText (slider, ComponentProperties::minLabel),
                                  SliderDrawing::captionText (slider, ComponentProperties::maxLabel),
                                  SliderDrawing::captionText (slider, ComponentProperties::unitsLabel),
                                  SliderDrawing::captionColour (slider, style), layout };

        // A knob on a coloured panel sets its ticks' colour on itself.
        const auto ticks = slider.findColour (style == KnobStyle::whiteTicks ? whiteTickKnobTickColourId : knobTickColourId);

        if (LiveDrawingContext::isLive (g))
        {
            // An empty knob draws nothing, captions included, just as on the cached path below.
            if (knob.isEmpty())
                return;

            drawLive (g, slider.isEnabled(), [&]
            {
                SliderDrawing::renderRotaryBackground (g, knob, startAngle, endAngle, style, 1.0f, ticks, fill, highlighted);
                SliderDrawing::renderCaptions (g, layout, slider, captions.colour);
            });
            return;
        }

        // A linear search with exact comparison of the floats: a knob laid out even slightly
        // differently gets an entry of its own.
        auto found = std::find_if (rotaryImages.begin(), rotaryImages.end(), [&] (const auto& entry)
        {
            return entry->knob == knob && entry->style == style && entry->fill == fill && entry->ticks == ticks && entry->captions == captions;
        });

        if (found == rotaryImages.end())
        {
            const auto s = SliderDrawing::usableScale (scale);
            // The captions can reach beyond the knob, so the image must cover the band too. With a
            // knob ending at y = 60 and a band ending at y = 74, scale 2 gives 148 rows.
            const auto extent = knob.getUnion (layout.band.toFloat());
            auto normal = makeImage (extent.getRight(), extent.getBottom(), s);

            // Nothing is stored here, so the next repaint tries again.
            if (normal.isNull() || knob.isEmpty())
                return;

            // A juce::Image is a handle to shared pixels. A plain assignment would make both names
            // draw into the same image.
            auto lit = normal.createCopy();

            for (auto* image : { &normal, &lit })
            {
                juce::Graphics imageGraphics (*image);
                // The order matters: the knob is passed already multiplied by s, while the
                // captions are laid out in component units and need the transform. With the
                // transform added first, a 40 wide knob at scale 2 would be scaled twice, to 160
                // pixels instead of 80.
                SliderDrawing::renderRotaryBackground (imageGraphics, knob * s, startAngle, endAngle, style, s, ticks, fill, image == &lit);
                imageGraphics.addTransform (juce::AffineTransform::scale (s));
                SliderDrawing::renderCaptions (imageGraphics, layout, slider, captions.colour);
            }

            rotaryImages.push_back (std::make_unique<RotaryImage> (RotaryImage { knob, knob * s, startAngle, endAngle, s, style, fill, ticks,
                                                                                 captions, CachedImage (normal, s), CachedImage (lit, s), {} }));
            // push_back may reallocate the list and invalidates the old end iterator, so the new
            // entry is looked up afresh.
            found = std::prev (rotaryImages.end());
        }

        auto& entry = **found;

        // The disabled copy comes from the plain image, so a disabled knob shows no highlight from
        // the cache.
        if (! slider.isEnabled())
            disabledCopy (entry.disabled, entry.normal).draw (g);
        else
            (highlighted ? entry.highlighted : entry.normal).draw (g);
    }

    void TeskLookAndFeel::RenderCache::drawLinearScale (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Slider& slider)
    {
        const auto textColour = slider.findColour (faderScaleTextColourId);

        if (LiveDrawingContext::isLive (g))
        {
            drawLive (g, slider.isEnabled(), [&]
            {
                SliderDrawing::renderFaderScale (g, slider, (int) bounds.getWidth(), (int) bounds.getHeight(), 1.0f, textColour);
            });
            return;
        }

        // Only the bounds and the label colour are compared, so faders that agree in both share
        // one image.
        auto found = std::find_if (scaleImages.begin(), scaleImages.end(), [&] (const auto& entry)
        {
            return entry->bounds == bounds && entry->textColour == textColour;
        });

        if (found == scaleImages.end())
        {
            const auto s = SliderDrawing::usableScale (scale);
            auto image = makeImage (bounds.getRight(), bounds.getBottom(), s);

            if (image.isNull())
                return;

            const auto scaled = bounds * s;

            {
                // The inner block ends the graphics object before CachedImage takes the image, so
                // that all drawing into it is finished by then.
                juce::Graphics imageGraphics (image);
                // The casts drop fractions while makeImage rounds up: a 33 wide fader starting at
                // x = 0 gives 49.5 at scale 1.5, so the image has 50 columns and the drawing is
                // told 49.
                SliderDrawing::renderFaderScale (imageGraphics, slider, (int) scaled.getWidth(), (int) scaled.getHeight(), s, textColour);
            }

            scaleImages.push_back (std::make_unique<ScaleImage> (ScaleImage { bounds, scaled, s, SliderDrawing::thumbRadius, textColour,
                                                                              CachedImage (image, s), {} }));
            found = std::prev (scaleImages.end());
        }

        auto& entry = **found;
        (slider.isEnabled() ? entry.image : disabledCopy (entry.disabled, entry.image)).draw (g);
    }

    // Has no disabled variant: the thumb appears exactly in the colour the caller passes, which is
    // part of the key.
    void TeskLookAndFeel::RenderCache::drawFaderThumb (juce::Graphics& g, juce::Rectangle<float> thumb, juce::Colour colour)
    {
        const auto s = SliderDrawing::usableScale (scale);

        if (LiveDrawingContext::isLive (g))
        {
            // Live drawing works at scale 1, so the top is rounded to whole component units: 10.6
            // becomes 11. The cached path rounds after scaling: 10.3 at scale 2 is 20.6, drawn at
            // device row 21.
            SliderDrawing::renderFaderThumb (g, thumb.withY ((float) juce::roundToInt (thumb.getY())), 1.0f, colour);
            return;
        }

        auto found = std::find_if (thumbImages.begin(), thumbImages.end(), [&] (const auto& entry)
        {
            return entry->thumb.getX() == thumb.getX() && entry->thumb.getWidth() == thumb.getWidth()
                && entry->thumb.getHeight() == thumb.getHeight() && entry->colour == colour;
        });

        if (found == thumbImages.end())
        {
            // Rendered with its top on the image's first row; drawn moved down by whole device pixels.
            const auto atTop = thumb.withY (0.0f);
            auto image = makeImage (atTop.getRight(), atTop.getBottom(), s);

            if (image.isNull())
                return;

            {
                juce::Graphics imageGraphics (image);
                SliderDrawing::renderFaderThumb (imageGraphics, atTop * s, s, colour);
            }

            thumbImages.push_back (std::make_unique<ThumbImage> (ThumbImage { atTop, s, colour, CachedImage (image, s) }));
            found = std::prev (thumbImages.end());
        }

        (*found)->image.draw (g, { 0, juce::roundToInt (thumb.getY() * s) });
    }

    void TeskLookAndFeel::RenderCache::drawUserIcon (juce::Graphics& g, juce::Rectangle<float> area, int variant)
    {
        // An image made in the other scheme has the other caption colour: it is not reused.
        const auto light = TeskLookAndFeel::isDefaultLookAndFeelLight();

        if (LiveDrawingContext::isLive (g))
        {
            // Restores the origin on leaving, so that whatever the caller draws next is not
            // shifted.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin ({ (int) area.getX(), (int) area.getY() });
            SliderDrawing::renderUserIcon (g, area.getWidth(), area.getHeight(), 1.0f, light);
            return;
        }

        auto found = std::find_if (userIconImages.begin(), userIconImages.end(), [&] (const auto& entry)
        {
            return entry->area.getWidth() == area.getWidth() && entry->area.getHeight() == area.getHeight()
                && entry->variant == variant && entry->lightScheme == light;
        });

        if (found == userIconImages.end())
        {
            const auto s = SliderDrawing::usableScale (scale);

            // Tall enough for the caption, which hangs below a badge that is wider than it is tall.
            const auto bottom = area.getWidth() > 0.0f
                                    ? juce::jmax (area.getHeight(), SliderDrawing::getUserIconBottom (s * area.getWidth(), s * area.getHeight(), s) / s)
                                    : area.getHeight();
            // An area without width gives a null image here, and nothing is drawn or stored.
            auto image = makeImage (area.getWidth(), bottom, s);

            if (image.isNull())
                return;

            {
                juce::Graphics imageGraphics (image);
                SliderDrawing::renderUserIcon (imageGraphics, s * area.getWidth(), s * area.getHeight(), s, light);
            }

            userIconImages.push_back (std::make_unique<UserIconImage> (UserIconImage { area, s, variant, light, CachedImage (image, s) }));
            found = std::prev (userIconImages.end());
        }

        auto& entry = **found;
        // Safe to change on a stored entry because the lookup ignores the position.
        entry.area.setPosition (area.getPosition());

        juce::Graphics::ScopedSaveState state (g);
        // The image was rendered from its own top left corner, so the origin is moved to the area.
        // The casts cut to whole component units: x = 12.7 draws at 12.
        g.setOrigin ({ (int) entry.area.getX(), (int) entry.area.getY() });
        entry.image.draw (g);
    }

    //==============================================================================
    TeskLookAndFeel::RenderCache::Contents TeskLookAndFeel::RenderCache::getContents() const
    {
        // The last member starts at 0 and is added up below. Only knob and scale entries can hold
        // a disabled copy, so the other two lists are not visited.
        Contents contents { (int) rotaryImages.size(), (int) scaleImages.size(), (int) userIconImages.size(), (int) thumbImages.size(), 0 };

        for (const auto& entry : rotaryImages)
            contents.disabledImages += entry->disabled.has_value() ? 1 : 0;

        for (const auto& entry : scaleImages)
            contents.disabledImages += entry->disabled.has_value() ? 1 : 0;

        return contents;
    }

    // A negative index also gives the null image. Indices follow the order of creation because
    // entries are only appended, and they start again from 0 after a clear.
    CachedImage TeskLookAndFeel::RenderCache::getRotaryImage (int index) const
    {
        return juce::isPositiveAndBelow (index, (int) rotaryImages.size()) ? rotaryImages[(size_t) index]->normal : CachedImage();
    }

    CachedImage TeskLookAndFeel::RenderCache::getScaleImage (int index) const
    {
        return juce::isPositiveAndBelow (index, (int) scaleImages.size()) ? scaleImages[(size_t) index]->image : CachedImage();
    }

    CachedImage TeskLookAndFeel::RenderCache::getUserIconImage (int index) const
    {
        return juce::isPositiveAndBelow (index, (int) userIconImages.size()) ? userIconImages[(size_t) index]->image : CachedImage();
    }
}
