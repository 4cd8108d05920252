#pragma once

#include "shared/gui/TeskLookAndFeel.h"
#include "shared/gui/drawing/CachedImage.h"
#include "shared/gui/drawing/SliderDrawing.h"

#include <memory>
#include <vector>

namespace shared::ui
{
    /** The static parts of slider drawing, rendered once per rectangle as images and drawn back on every
        repaint: knob backgrounds (ticks, disc and captions), fader dB scales and thumbs, and the listening-position badge.
        Images are rendered at the display scale (device pixels per component pixel) so they stay sharp on
        scaled screens, and drawn back scaled by 1 / scale onto whole device pixels; only what they hold is
        kept (CachedImage). A scale of 0 or less counts as 1.

        Entries are only ever removed all at once: by setScale and clear (every slider layout clears).
        A disabled slider's half-transparent copy is made the first time it is needed and kept. Into a
        LiveDrawingContext every part is drawn as it is, and nothing is kept.

        One per TeskLookAndFeel; message thread only.
    */
    class TeskLookAndFeel::RenderCache
    {
    public:
        /** owner gives the colours that are the look-and-feel's (ticks). */
        explicit RenderCache (juce::LookAndFeel& owner);
        ~RenderCache();

        /** Stores the scale and empties the cache. */
        void setScale (float newScale);
        float getScale() const noexcept     { return scale; }

        void clear();

        /** A knob's ticks, disc and captions, all of which depend only on the slider's properties and size. The
            key is the knob square, the style, the fill colour and the captions (texts, colour and place); the
            angles are not part of it, so knobs that differ only in their angles share the first one's image.
        */
        void drawRotaryBackground (juce::Graphics& g, const SliderDrawing::RotaryLayout& layout, float startAngle,
                                   float endAngle, juce::Slider& slider, KnobStyle style, bool highlighted);

        /** A fader's dB scale, keyed by the fader's rectangle and its labels' colour. */
        void drawLinearScale (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Slider& slider);

        /** A fader's thumb in its colour, keyed by its width, left edge and colour. Its top is rounded to whole
            device pixels, so that one image serves every position.
        */
        void drawFaderThumb (juce::Graphics& g, juce::Rectangle<float> thumb, juce::Colour colour);

        /** The badge, keyed by the area's size, the variant and the scheme; drawn at the area's position. */
        void drawUserIcon (juce::Graphics& g, juce::Rectangle<float> area, int variant);

        //==============================================================================
        /** What the cache holds, for tests and measurements. */
        struct Contents
        {
            int rotaryImages = 0;
            int scaleImages = 0;
            int userIconImages = 0;
            int thumbImages = 0;
            int disabledImages = 0;
        };

        Contents getContents() const;

        /** The normal image of the entry at that index, in the order they were made; a null one past the end. */
        CachedImage getRotaryImage (int index) const;
        CachedImage getScaleImage (int index) const;
        CachedImage getUserIconImage (int index) const;

    private:
        struct RotaryImage;
        struct ScaleImage;
        struct UserIconImage;
        struct ThumbImage;

        juce::LookAndFeel& owner;
        float scale = 1.0f;
        std::vector<std::unique_ptr<RotaryImage>> rotaryImages;
        std::vector<std::unique_ptr<ScaleImage>> scaleImages;
        std::vector<std::unique_ptr<UserIconImage>> userIconImages;
        std::vector<std::unique_ptr<ThumbImage>> thumbImages;

        JUCE_DECLARE_NON_COPYABLE (RenderCache)
    };
}
