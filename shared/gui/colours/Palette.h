#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace shared::ui
{
    /** One colour of a palette: a colour id (a framework id or one of the ids in ColourIds.h) and its ARGB. */
    struct PaletteEntry
    {
        int colourId;
        juce::uint32 argb;
    };

    /** A colour scheme as data: the colours a look-and-feel sets over juce::LookAndFeel_V4's, one entry per
        id. A scheme that differs from another a little is written as that one's palette with changes:

            const Palette darkServerPalette = withOverrides (TeskDarkLookAndFeel::getPalette(),
                                                             { { juce::ResizableWindow::backgroundColourId, 0xff222222 } },
                                                             { accentColourId });
    */
    using Palette = std::vector<PaletteEntry>;

    /** base, where each entry of overrides replaces the entry of its id or, for an id base lacks, is added
        at the end; and without the ids in unset, which the result does not specify at all.
    */
    Palette withOverrides (const Palette& base, const Palette& overrides, const std::vector<int>& unset = {});

    /** The palette's colour for the id, or nothing when it does not set the id. */
    std::optional<juce::Colour> findPaletteColour (const Palette& palette, int colourId);

    /** Sets every colour of the palette on the look-and-feel. */
    void applyPalette (juce::LookAndFeel& lookAndFeel, const Palette& palette);
}
