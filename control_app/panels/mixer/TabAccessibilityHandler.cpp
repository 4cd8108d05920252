/*
 * Tells screen readers that a component is an expandable group, adding the expanded or collapsed
 * state given at construction to the base handler's state.
 */
#include "control_app/panels/mixer/TabAccessibilityHandler.h"

TabAccessibilityHandler::TabAccessibilityHandler (juce::Component& component, bool isExpanded)
    : juce::AccessibilityHandler (component, juce::AccessibilityRole::group),
      expanded (isExpanded)
{
}

juce::AccessibleState TabAccessibilityHandler::getCurrentState() const
{
    const auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
    return expanded ? state.withExpanded() : state.withCollapsed();
}
