/*
 * Paints popup menus and the menu bar straight into the graphics context it is given and keeps
 * nothing between calls. Popup colours, fonts and the tick shape come from the look-and-feel
 * passed in, while a menu bar item takes its colours from the bar component. The popup item is the
 * involved part: it cuts one rectangle down step by step, icon column from the left and submenu
 * arrow from the right, and the texts go into what is left. The order of those cuts therefore
 * decides where everything lands.
 */
#include "shared/gui/drawing/MenuDrawing.h"

#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/drawing/FontStyles.h"

namespace shared::ui
{
    void MenuDrawing::drawPopupMenuBackground (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, int width, int height)
    {
        g.fillAll (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId));
        g.setColour (lookAndFeel.findColour (popupMenuBorderColourId));
        g.drawRect (0, 0, width, height, 1);
    }

    void MenuDrawing::drawPopupMenuItem (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, const juce::Rectangle<int>& area,
                                         bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                         const juce::String& text, const juce::String& shortcutKeyText,
                                         const juce::Drawable* icon, const juce::Colour* textColourToUse)
    {
        // A separator is one line at 30 % alpha, inset by 5 on both sides. In a row 9 high, 4 rows
        // are cut off the top and the fifth, the middle one, is filled. Text, icon and states are
        // ignored.
        if (isSeparator)
        {
            auto r = area.reduced (5, 0);
            r.removeFromTop (juce::jmin (area.getHeight(), juce::roundToInt (0.5f * (float) area.getHeight() - 0.5f)));

            g.setColour (lookAndFeel.findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
            g.fillRect (r.removeFromTop (1));
            return;
        }

        // A colour passed by the caller replaces the normal text colour and is halved in alpha
        // when the item is inactive, but a highlighted item drops it for the highlighted text
        // colour.
        auto textColour = textColourToUse != nullptr ? *textColourToUse : lookAndFeel.findColour (juce::PopupMenu::textColourId);
        auto r = area.reduced (1);

        // Inactive is tested first, so a disabled item gets no highlight even with the mouse on
        // it.
        if (! isActive)
        {
            textColour = textColour.withMultipliedAlpha (0.5f);
        }
        else if (isHighlighted)
        {
            g.setColour (lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId));
            g.fillRect (r);
            textColour = lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId);
        }

        g.setColour (textColour);

        // The side margin is a twentieth of the width, up to 9: an item 100 wide gets 5, one of
        // 180 or more gets 9.
        r.reduce (juce::jmin (9, area.getWidth() / 20), 0);

        auto font = lookAndFeel.getPopupMenuFont().withTypefaceStyle (FontStyles::semiBold);
        // The font only ever shrinks: a row 22 high leaves 20 after the inset, so a font taller
        // than about 15.4 is cut down to that.
        const auto maxFontHeight = (float) r.getHeight() / 1.3f;

        if (font.getHeight() > maxFontHeight)
            font.setHeight (maxFontHeight);

        g.setFont (font);

        const auto m = font.getHeight();
        // The column is taken off even without icon or tick, so that the texts of ticked and plain
        // items start at the same x. An icon pushes its text half a font height further.
        const auto iconArea = r.removeFromLeft (juce::roundToInt (m)).toFloat();

        if (icon != nullptr)
        {
            icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
            r.removeFromLeft (juce::roundToInt (m / 2.0f));
        }
        else if (isTicked)
        {
            const auto tick = lookAndFeel.getTickShape (1.0f);
            g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5.0f, 0.0f), true));
        }

        if (hasSubMenu)
        {
            // Sized from the menu font before any shrinking: an ascent of 20 gives an arrow 12
            // high and 7.2 wide. Its strip is removed before the texts are drawn, which keeps them
            // clear of it.
            const auto a = 0.6f * lookAndFeel.getPopupMenuFont().getAscent();
            const auto x = (float) r.removeFromRight ((int) a).getX();
            const auto y = (float) r.getCentreY();

            juce::Path arrow;
            arrow.startNewSubPath (x, y - a / 2.0f);
            arrow.lineTo (x + 0.6f * a, y);
            arrow.lineTo (x, y + a / 2.0f);
            g.strokePath (arrow, juce::PathStrokeType (2.0f));
        }

        r.removeFromRight (3);
        g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

        if (shortcutKeyText.isNotEmpty())
        {
            // The shortcut shares the text's rectangle but is aligned right, at three quarters of
            // the fitted font's height.
            auto shortcutFont = font;
            shortcutFont.setHeight (0.75f * font.getHeight());
            shortcutFont.setHorizontalScale (0.95f);
            g.setFont (shortcutFont);
            g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
        }
    }

    void MenuDrawing::drawPopupMenuSectionHeader (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, const juce::Rectangle<int>& area,
                                                  const juce::String& sectionName)
    {
        g.setFont (lookAndFeel.getPopupMenuFont().withHeight (12.0f).boldened());
        g.setColour (lookAndFeel.findColour (juce::PopupMenu::headerTextColourId));
        // The text starts 10 from the left and ends 6 before the right edge; using only the upper
        // 80 % of the height lifts it a little above the middle.
        g.drawFittedText (sectionName, area.getX() + 10, area.getY(), area.getWidth() - 16, (int) (0.8f * (float) area.getHeight()),
                          juce::Justification::centredLeft, 1);
    }

    void MenuDrawing::drawMenuBarBackground (juce::Graphics& g, juce::LookAndFeel& lookAndFeel)
    {
        g.fillAll (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId));
    }

    void MenuDrawing::drawMenuBarItem (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, int width, int height,
                                       const juce::String& itemText, bool isMouseOverItem, bool isMenuOpen,
                                       juce::MenuBarComponent& bar)
    {
        // Disabled comes first, so such a bar shows no highlight. An item with its menu open stays
        // highlighted when the mouse moves off it.
        if (! bar.isEnabled())
        {
            g.setColour (bar.findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (0.5f));
        }
        else if (isMenuOpen || isMouseOverItem)
        {
            g.fillAll (bar.findColour (juce::TextButton::buttonOnColourId));
            g.setColour (juce::Colour (0xff0c0c0c));
        }
        else
        {
            g.setColour (bar.findColour (juce::TextButton::textColourOffId));
        }

        // The item's index is not among the parameters, so the font is asked for with index 0
        // whichever item is drawn.
        g.setFont (lookAndFeel.getMenuBarFont (bar, 0, itemText));
        g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1);
    }
}
