#pragma once

#include "shared/gui/TeskLookAndFeel.h"
#include "tests/support/TextContrast.h"

#include <span>

namespace tavra::test::gallery
{
    /** The contrast of every enabled text drawn at rest, one line each: picture, control, contrast. The
        states a control passes through under the mouse are left out.
    */
    class ContrastReport
    {
    public:
        void addControls (juce::Component& component, const juce::String& picture);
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

        void addCaptions (juce::Slider& slider, const juce::String& picture);
        void addFaderScale (juce::Slider& fader, const juce::String& picture);
        static juce::String describe (const juce::Component& component, const juce::String& text);
        void add (const juce::String& picture, const juce::String& control, double contrast);

        juce::StringArray lines;
    };
}
