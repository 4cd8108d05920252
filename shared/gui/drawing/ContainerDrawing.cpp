/*
 * Paints the frames around panel content: tabs, group outlines with their titles, and scroll bars.
 * Each function works from the component's current state and its arguments and keeps nothing
 * between calls. The front tab is shown by swapping fill and text colours, and keyboard focus by
 * underlining the tab's text through getTabFont().
 */
#include "shared/gui/drawing/ContainerDrawing.h"

#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/drawing/FontStyles.h"

namespace shared::ui
{
    juce::Font ContainerDrawing::getGroupTitleFont()
    {
        return juce::Font (16.0f, juce::Font::bold).withExtraKerningFactor (0.13f);
    }

    juce::Font ContainerDrawing::getTabFont (float textAreaHeight, bool underlined)
    {
        // Half the height of the text area, up to 30: an area 24 high gives 12, and from 60 on the
        // size no longer grows.
        auto font = FontStyles::withStyle (juce::jmin (0.5f * textAreaHeight, 30.0f), FontStyles::bold).withExtraKerningFactor (0.12f);
        font.setUnderline (underlined);
        return font;
    }

    void ContainerDrawing::drawTabButton (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, juce::TabBarButton& button,
                                          bool isMouseOver, bool isMouseDown)
    {
        const auto active = button.getActiveArea();
        const auto background = lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId);
        const auto isFront = button.getToggleState();

        // The front tab takes the strongest contrast to the window background as its fill, and its
        // default text colour below is that background, so the two stay readable together.
        g.setColour (isFront ? background.contrasting (1.0f) : background);
        g.fillRect (active);

        g.setColour (button.findColour (juce::TabbedButtonBar::tabOutlineColourId));

        // Every edge but the one facing the tabbed content.
        auto r = active;
        // Each removeFrom call also shrinks r, so the strips do not overlap and a translucent
        // outline is not painted twice in the corners. With tabs at the top, the bottom strip is
        // the one left out.
        const auto orientation = button.getTabbedButtonBar().getOrientation();

        if (orientation != juce::TabbedButtonBar::TabsAtBottom)   g.fillRect (r.removeFromTop (1));
        if (orientation != juce::TabbedButtonBar::TabsAtTop)      g.fillRect (r.removeFromBottom (1));
        if (orientation != juce::TabbedButtonBar::TabsAtRight)    g.fillRect (r.removeFromLeft (1));
        if (orientation != juce::TabbedButtonBar::TabsAtLeft)     g.fillRect (r.removeFromRight (1));

        auto colour = isFront ? background
                              : background.contrasting (1.0f).withMultipliedAlpha ((isMouseOver || isMouseDown) ? 1.0f : 0.8f);

        // The alphas multiply: a back tab that is disabled and not under the mouse ends at 0.8 *
        // 0.05 = 0.04.
        if (! button.isEnabled())
            colour = colour.withMultipliedAlpha (0.05f);

        const auto textColourId = isFront ? juce::TabbedButtonBar::frontTextColourId : juce::TabbedButtonBar::tabTextColourId;
        auto& bar = button.getTabbedButtonBar();

        // A text colour set on the bar wins over one set in the look-and-feel, and either replaces
        // the colour worked out above, alpha included.
        if (bar.isColourSpecified (textColourId))
            colour = bar.findColour (textColourId);
        else if (lookAndFeel.isColourSpecified (textColourId))
            colour = lookAndFeel.findColour (textColourId);

        const auto textArea = button.getTextArea();
        const auto font = getTabFont ((float) textArea.getHeight(), button.hasKeyboardFocus (false));

        juce::AttributedString text;
        text.append (button.getButtonText().trim(), font, colour);
        text.setJustification (juce::Justification::centred);

        juce::TextLayout layout;
        layout.createLayout (text, (float) textArea.getWidth());
        layout.draw (g, textArea.toFloat());
    }

    void ContainerDrawing::drawGroupOutline (juce::Graphics& g, int width, int height, const juce::String& text,
                                             juce::GroupComponent& group)
    {
        // The right and bottom edges fall outside the component: only the top and left show.
        if (width > 0)
        {
            // One pixel larger each way than the component, which pushes the far edges out of
            // view.
            g.setColour (group.findColour (outlineColourId));
            g.drawRect (0, 0, width + 1, height + 1, 1);
        }

        // The title starts 20 pixels in, so a group no wider than that has no room for it and gets
        // none.
        if (width - 20 > 0)
        {
            g.setColour (group.findColour (juce::GroupComponent::textColourId));
            g.setFont (getGroupTitleFont());
            g.drawText (text, 20, 14, width - 20, 16, juce::Justification::centredLeft, true);
        }
    }

    void ContainerDrawing::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                          bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                          bool isMouseOver, bool isMouseDown)
    {
        const auto track = bar.findColour (juce::ScrollBar::backgroundColourId);
        g.setColour (track);
        // The track fills the whole bar, while the thumb below is placed by the arguments.
        g.fillRoundedRectangle (bar.getLocalBounds().toFloat(), 4.0f);

        // When thumb and track are equally bright, the thumb counts as the lighter one and
        // brightens.
        auto thumb = bar.findColour (juce::ScrollBar::thumbColourId);

        // Under the mouse the thumb moves further from its track, lighter on a dark one, darker on a light one.
        if (isMouseOver || isMouseDown)
            thumb = thumb.getPerceivedBrightness() >= track.getPerceivedBrightness() ? thumb.brighter (0.25f) : thumb.darker (0.25f);

        // The thumb is inset by one pixel on every side. In a vertical bar at x 0 with width 10, a
        // thumb from 40 with size 30 becomes (1, 41) with size 8 x 28. jmax keeps a thumb of size
        // 1 from getting a negative length.
        const auto area = isScrollbarVertical
            ? juce::Rectangle<int> (x + 1, thumbStartPosition + 1, juce::jmax (0, width - 2), juce::jmax (0, thumbSize - 2))
            : juce::Rectangle<int> (thumbStartPosition + 1, y + 1, juce::jmax (0, thumbSize - 2), juce::jmax (0, height - 2));

        g.setColour (thumb);
        g.fillRoundedRectangle (area.toFloat(), 4.0f);
    }
}
