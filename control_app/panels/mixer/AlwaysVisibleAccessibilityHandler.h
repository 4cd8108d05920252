#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Lets a screen reader reach a channel slot that is scrolled out of its viewport: the slot counts as a
    group that is on screen, and focusing it scrolls the nearest viewport among its parents (found when
    the handler is made) so that the slot stands in the middle.
*/
class AlwaysVisibleAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit AlwaysVisibleAccessibilityHandler (juce::Component& slot);

    juce::AccessibleState getCurrentState() const override;

private:
    static void centreInViewport (juce::Component& slot, juce::Viewport* viewport);
};
