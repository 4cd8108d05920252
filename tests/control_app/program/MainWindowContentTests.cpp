/*
 * Checks how MainWindowContent splits its height between the control bar and the body below it.
 */
#include "control_app/shell/MainWindowContent.h"

#include <gtest/gtest.h>

TEST (MainWindowContent, GivesTheControlBarATenthOfTheHeightUpTo100AndTheBodyTheRest)
{
    struct Case { int height, barHeight; };

    // The tenth is rounded down and capped: 55 gives 5, and 1440 would give 144 but stays at 100.
    for (const auto c : { Case { 830, 83 }, Case { 1000, 100 }, Case { 1440, 100 }, Case { 55, 5 } })
    {
        MainWindowContent content (nullptr);
        content.setBounds (0, 0, 1200, c.height);

        EXPECT_EQ (content.getControlBar().getBounds(), juce::Rectangle<int> (0, 0, 1200, c.barHeight)) << c.height;
        EXPECT_EQ (content.getBody().getBounds(), juce::Rectangle<int> (0, c.barHeight, 1200, c.height - c.barHeight)) << c.height;
    }
}
