/*
 * Pins down legibleTextColour against contrastRatio: a text colour short of the wanted contrast
 * comes back in the same hue, moved just enough to reach it, and one that already passes comes
 * back unchanged.
 */
#include "shared/gui/colours/TextContrast.h"

#include <gtest/gtest.h>

using namespace shared::ui;

TEST (TextContrast, MakesTextLegibleByMovingItTowardsBlackOrWhiteNoFurtherThanItMust)
{
    struct Case { juce::uint32 text, background; double wanted; };

    for (const auto& c : { Case { 0xff757575, 0xffdadada, legibleContrast }, Case { 0xff757575, 0xff0c0c0c, legibleContrast },
                           Case { 0xffc20000, 0xff0c0c0c, legibleContrast }, Case { 0xfff2f2f2, 0xff757575, legibleContrast },
                           Case { 0xff757575, 0xff262626, 4.6 } })
    {
        const auto text = juce::Colour (c.text), background = juce::Colour (c.background);
        SCOPED_TRACE (text.toString() + " on " + background.toString());
        // The pair must start out too faint, or a function that returned its input would pass the
        // checks below.
        ASSERT_LT (contrastRatio (text, background), c.wanted);

        const auto legible = legibleTextColour (text, background, c.wanted);
        EXPECT_GE (contrastRatio (legible, background), c.wanted);
        EXPECT_NEAR (legible.getHue(), text.getHue(), 0.01f);

        // Only as far as it had to: just past the contrast wanted, not to black or white.
        EXPECT_LT (contrastRatio (legible, background), c.wanted + 0.1);
    }

    EXPECT_EQ (legibleTextColour (juce::Colours::white, juce::Colours::black), juce::Colours::white);
    // The two ends of the ratio: white on black is 1.05 / 0.05 = 21, a colour on itself is 1.
    EXPECT_NEAR (contrastRatio (juce::Colours::white, juce::Colours::black), 21.0, 1e-9);
    EXPECT_NEAR (contrastRatio (juce::Colours::grey, juce::Colours::grey), 1.0, 1e-9);
}
