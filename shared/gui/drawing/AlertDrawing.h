#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace shared::ui
{
    /** How TeskLookAndFeel draws alert windows and their fonts. */
    struct AlertDrawing
    {
        static juce::Font getTitleFont();
        static juce::Font getMessageFont();
        static juce::Font getFont();

        /** Native windows with a title bar, minimise and close buttons and a taskbar entry (425). */
        static int getWindowFlags();

        /** textBox: where the text goes (see getTextBox). A TavraAlertWindow's own layout is drawn, else
            the framework's.
        */
        static void drawAlertBox (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, juce::AlertWindow& alert,
                                  juce::TextLayout& frameworkLayout);

        /** Where an alert's text block is drawn: below top, above the buttons' band. */
        static juce::Rectangle<int> getTextBox (int width, int height, int top, int buttonHeight);

        /** The text block's top: a TavraAlertWindow's, else the framework's 20. */
        static int getTextTop (const juce::AlertWindow& alert);
    };
}
