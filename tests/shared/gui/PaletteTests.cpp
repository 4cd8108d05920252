/*
 * Treats a palette as an ordered list of colour ids with ARGB values and checks what overriding,
 * unsetting and applying one gives. The merged result is compared both by its order of ids and by
 * looking up single colours.
 */
#include "shared/gui/colours/ColourIds.h"
#include "shared/gui/colours/Palette.h"

#include <gtest/gtest.h>

using namespace shared::ui;

namespace
{
    // Keeps order and duplicates, so comparing the ids also shows an entry that moved or was added
    // twice.
    std::vector<int> idsOf (const Palette& palette)
    {
        std::vector<int> ids;

        for (const auto& entry : palette)
            ids.push_back (entry.colourId);

        return ids;
    }
}

TEST (Palette, OverridesReplaceTheirIdsAddNewOnesAtTheEndAndUnsetIdsAreLeftOut)
{
    const Palette base { { outlineColourId, 0xff000001 }, { accentColourId, 0xff000002 }, { juce::Label::textColourId, 0xff000003 } };
    // The label text id is replaced in its own place, the legacy accent is new and goes last, and
    // the accent drops out: three entries plus one, less one, leave three.
    const auto result = withOverrides (base, { { juce::Label::textColourId, 0xff0000aa }, { legacyAccentColourId, 0xff0000bb } },
                                       { accentColourId });

    EXPECT_EQ (idsOf (result), (std::vector<int> { outlineColourId, juce::Label::textColourId, legacyAccentColourId }));
    EXPECT_EQ (findPaletteColour (result, outlineColourId), juce::Colour (0xff000001));
    EXPECT_EQ (findPaletteColour (result, juce::Label::textColourId), juce::Colour (0xff0000aa));
    EXPECT_EQ (findPaletteColour (result, legacyAccentColourId), juce::Colour (0xff0000bb));
    EXPECT_FALSE (findPaletteColour (result, accentColourId).has_value());

    // The base is left as it was.
    EXPECT_EQ (findPaletteColour (base, juce::Label::textColourId), juce::Colour (0xff000003));
}

TEST (Palette, AnIdBothOverriddenAndUnsetIsLeftOut)
{
    // The base has no accent entry, so the override would append one; the unset list has the last
    // word.
    const auto result = withOverrides ({ { outlineColourId, 0xff000001 } }, { { accentColourId, 0xff000002 } }, { accentColourId });
    EXPECT_EQ (idsOf (result), (std::vector<int> { outlineColourId }));
}

TEST (Palette, AppliedPaletteIsWhatTheLookAndFeelAnswers)
{
    juce::LookAndFeel_V4 lf;
    // Read before the palette is applied, to show afterwards that an id outside the palette keeps
    // its colour.
    const auto frameworkLabelText = lf.findColour (juce::Label::textColourId);

    // The second colour is half transparent, so an alpha lost on the way would show.
    applyPalette (lf, { { accentColourId, 0xff2d82d7 }, { juce::TextButton::buttonColourId, 0x80123456 } });

    EXPECT_EQ (lf.findColour (accentColourId), juce::Colour (0xff2d82d7));
    EXPECT_EQ (lf.findColour (juce::TextButton::buttonColourId), juce::Colour (0x80123456));
    EXPECT_EQ (lf.findColour (juce::Label::textColourId), frameworkLabelText);
    EXPECT_FALSE (lf.isColourSpecified (outlineColourId));
}
