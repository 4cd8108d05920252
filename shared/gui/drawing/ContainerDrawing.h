#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace shared::ui
{
    /** How TeskLookAndFeel draws what panels are framed with: tab buttons, group outlines and
        scroll bars, and the fonts of tabs and group titles. lookAndFeel is the one drawing:
        the look-and-feel's own colours are asked of it.
    */
    struct ContainerDrawing
    {
        static constexpr int tabButtonOverlap = 0;
        static constexpr int tabButtonBestWidth = 139;
        static constexpr int minimumScrollbarThumbSize = 1;

        static juce::Font getGroupTitleFont();
        static juce::Font getTabFont (float textAreaHeight, bool underlined);

        static void drawTabButton (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, juce::TabBarButton& button,
                                   bool isMouseOver, bool isMouseDown);

        static void drawGroupOutline (juce::Graphics& g, int width, int height, const juce::String& text,
                                      juce::GroupComponent& group);

        static void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                   bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                   bool isMouseOver, bool isMouseDown);
    };
}
