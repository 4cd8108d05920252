/*
 * Keeps a scrolled-away slot reachable for accessibility clients and brings it into view when they
 * ask to focus it. The focus action scrolls the viewport sideways only.
 */
#include "control_app/panels/mixer/AlwaysVisibleAccessibilityHandler.h"

AlwaysVisibleAccessibilityHandler::AlwaysVisibleAccessibilityHandler (juce::Component& slot)
    : juce::AccessibilityHandler (slot, juce::AccessibilityRole::group,
                                  juce::AccessibilityActions().addAction (juce::AccessibilityActionType::focus,
                                      [&slot, viewport = juce::Component::SafePointer<juce::Viewport> (slot.findParentComponentOfClass<juce::Viewport>())]
                                      {
                                          // The safe pointer turns null once the viewport is
                                          // deleted, and centreInViewport() then does nothing.
                                          centreInViewport (slot, viewport.getComponent());
                                      }))
{
}

juce::AccessibleState AlwaysVisibleAccessibilityHandler::getCurrentState() const
{
    return juce::AccessibilityHandler::getCurrentState().withAccessibleOffscreen();
}

void AlwaysVisibleAccessibilityHandler::centreInViewport (juce::Component& slot, juce::Viewport* viewport)
{
    if (viewport == nullptr)
        return;

    if (auto* viewed = viewport->getViewedComponent())
    {
        // The slot's centre is needed in the viewed component's coordinates: a centre at 900 in a
        // viewport 600 wide gives a view position of 600.
        const auto centre = viewed->getLocalPoint (&slot, slot.getLocalBounds().getCentre());
        viewport->setViewPosition (centre.x - viewport->getWidth() / 2, 0);
    }
}
