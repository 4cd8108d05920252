#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace shared::ui
{
    /** How TeskLookAndFeel draws popup menus and the menu bar. lookAndFeel is the one
        drawing: its colours, menu fonts and tick shape are used, so a variant's overrides count.
    */
    struct MenuDrawing
    {
        static void drawPopupMenuBackground (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, int width, int height);

        static void drawPopupMenuItem (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, const juce::Rectangle<int>& area,
                                       bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                       const juce::String& text, const juce::String& shortcutKeyText,
                                       const juce::Drawable* icon, const juce::Colour* textColour);

        static void drawPopupMenuSectionHeader (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName);

        static void drawMenuBarBackground (juce::Graphics& g, juce::LookAndFeel& lookAndFeel);

        static void drawMenuBarItem (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, int width, int height,
                                     const juce::String& itemText, bool isMouseOverItem, bool isMenuOpen,
                                     juce::MenuBarComponent& bar);
    };
}
