#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A face of one mix in the mix master section, for a screen reader: a group that can be expanded, and
    is collapsed (the header) or expanded (the content).
*/
class TabAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    TabAccessibilityHandler (juce::Component& component, bool expanded);

    juce::AccessibleState getCurrentState() const override;

private:
    bool expanded;
};
