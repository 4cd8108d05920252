#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavra::test
{
    /** What the display shows of a window on the desktop, over an area in the window's pixels, as the
        display holds it now (after everything sent to it so far): not the component's own painting.
        Null when the display cannot give it.
    */
    juce::Image shownOnDisplay (juce::Component& window, juce::Rectangle<int> area);
}
