#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The labels of the bar meters: centred, SemiBold, 12 px, hidden from screen readers (the meter itself
    announces its level).
*/
struct MeterLabels
{
    static void setUp (juce::Label& label, const juce::String& componentName, const juce::String& text);
};
