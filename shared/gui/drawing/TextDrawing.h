#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace shared::ui
{
    /** How TeskLookAndFeel draws labels and the text editors of alerts; the label fonts by
        LabelStyle are the look-and-feel's. Editors outside an alert keep the framework's drawing.
    */
    struct TextDrawing
    {
        static juce::Font getLabelFont (juce::Label& label);

        /** lookAndFeel gives the label's font (getLabelFont), so a variant's override counts. */
        static void drawLabel (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, juce::Label& label);

        /** Whether the editor is one of an alert window, the only ones drawn here. */
        static bool isAlertEditor (const juce::TextEditor& editor);

        static void fillAlertEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor);
        static void drawAlertEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor);
    };
}
