#pragma once

#include "DrawnContrast.h"

#include "shared/gui/TeskLookAndFeel.h"
#include "tests/support/TextContrast.h"

#include <span>

namespace tavra::test::gallery
{
    /** The contrast of every enabled text, mark and icon, one line each: picture, kind ("text", "mark", "dim"
        for one dim by design, or "exempt" for a mark that only decorates, its rule named after the control:
        "(exempt: track)"), control, contrast. Buttons are measured at rest and under the mouse, on or off as they stand; the
        pressed state is left out.
    */
    class ContrastReport
    {
    public:
        void addControls (juce::Component& component, const juce::String& picture);

        /** Every text and mark the component draws, found in its drawing (DrawnContrast). */
        void addDrawn (juce::Component& component, const juce::String& picture);
        void addMenu (juce::LookAndFeel& lf, std::span<const MenuRow> rows, const juce::String& picture);

        bool write (const juce::File& file) const;

    private:
        /** Slider captions and scale labels are the smallest texts (7 pixels): they are measured on snapshots at
            this scale, where their glyphs have pixels wholly inside them. The cached slider images are rendered
            at it too, as a window on such a display has them, so that the texts in them are as sharp as drawn live.
        */
        static constexpr float snapshotScale = 8.0f;

        struct ScopedRenderScale
        {
            ScopedRenderScale (juce::Component& component, float scale);
            ~ScopedRenderScale();

            shared::ui::TeskLookAndFeel* lookAndFeel;
            float previous = 1.0f;
        };

        using Kind = DrawnContrast::Kind;

        void addCaptions (juce::Slider& slider, const juce::String& picture);
        /** The texts a component draws in the colour of the id (a fader's or a meter's scale), measured as
            the component drawn with that colour transparent.
        */
        void addScaleText (juce::Component& component, int colourId, const juce::String& control, const juce::String& picture);
        void addText (juce::Component& component, const juce::String& text, const juce::String& picture);
        void addIcon (juce::DrawableButton& button, const juce::String& picture);
        void addListeningPosition (juce::Component& room, juce::Rectangle<int> area, const juce::String& picture);
        static juce::String describe (const juce::Component& component, const juce::String& text);
        void add (const juce::String& picture, const juce::String& control, double contrast, Kind kind = Kind::text);

        juce::StringArray lines;
    };
}
