#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace shared::ui
{
    /** How TeskLookAndFeel draws combo boxes by ComboBoxStyle, and their font.
        lookAndFeel is the one drawing: the look-and-feel's own colours are asked of it.
    */
    struct ComboBoxDrawing
    {
        static juce::Font getFont (juce::ComboBox& box);

        static void draw (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, int width, int height, bool isButtonDown,
                          int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box);

        /** font: the look-and-feel's getComboBoxFont for the box. */
        static void positionText (juce::ComboBox& box, juce::Label& label, const juce::Font& font);

        static void drawTextWhenNothingSelected (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, juce::ComboBox& box,
                                                 juce::Label& label);
    };
}
