#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace shared::ui
{
    /** How TeskLookAndFeel draws text buttons: the font, the background of each ButtonStyle,
        the text and the area it goes in. lookAndFeel is the one drawing: fonts and its own colours
        are asked of it, so a variant's overrides count.
    */
    struct ButtonDrawing
    {
        static juce::Font getFont (juce::TextButton& button, int buttonHeight);

        static void drawBackground (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, juce::Button& button,
                                    juce::Colour backgroundColour, bool highlighted, bool down);

        /** glyphs is the look-and-feel's arrangement, cleared and refilled for the text. */
        static void drawText (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, juce::TextButton& button,
                              juce::GlyphArrangement& glyphs);

        static juce::Rectangle<int> getTextArea (juce::LookAndFeel& lookAndFeel, juce::TextButton& button);

        /** A flat button that is on without a radio group: a switch that is engaged, not a selected tab of
            a row of them. It is drawn in engagedSwitchColourId with engagedSwitchTextColourId, so that it
            reads as a state in both schemes beside the tabs it stands with.
        */
        static bool isEngagedSwitch (const juce::Button& button);

        /** The colour contrasted by 0.2 while down, else by 0.15 while highlighted. */
        static juce::Colour pressedOrHighlighted (juce::Colour colour, bool highlighted, bool down);

        /** The on fill pressed or highlighted, kept apart from the off fill: where the usual shade would
            bring it at least halfway to the off fill (a white on-button over a light-grey bar), it is
            shaded a quarter as much, so that a button under the mouse still shows that it is on.
        */
        static juce::Colour onFillPressedOrHighlighted (juce::Colour on, juce::Colour off, bool highlighted, bool down);
    };
}
