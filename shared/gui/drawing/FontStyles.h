#pragma once

#include <juce_graphics/juce_graphics.h>

namespace shared::ui
{
    /** The typeface style names the fonts use; TeskLookAndFeel::chooseFace maps them to the embedded faces
        ("SemiBold" matched exactly, "Light" ignoring case).
    */
    struct FontStyles
    {
        static constexpr const char* regular = "Regular";
        static constexpr const char* semiBold = "SemiBold";
        static constexpr const char* bold = "Bold";
        static constexpr const char* light = "Light";

        /** A font of that height and typeface style. */
        static juce::Font withStyle (float height, const char* typefaceStyle)
        {
            return juce::Font (height).withTypefaceStyle (typefaceStyle);
        }

        /** The Light face, or SemiBold below 14: the Light face's strokes are too thin to read at that size. */
        static juce::Font lightUnlessSmall (float height)
        {
            constexpr float smallest = 14.0f;
            return withStyle (height, height < smallest ? semiBold : light);
        }

        /** How many lines of the font fit the area's height; at least 1. */
        static int getFittedLines (const juce::Rectangle<int>& area, const juce::Font& font)
        {
            return juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
        }
    };
}
