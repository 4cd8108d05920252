/*
 * Presents a profile tile to screen readers as a checkable radio button, reading its state and
 * title from the tile whenever asked.
 */
#include "control_app/panels/profiles/ProfileAccessibilityHandler.h"

#include "control_app/panels/profiles/ProfileComponent.h"

// Both actions call activate without modifiers, so they act as a plain click: the profile is
// recalled, or the warning shown, but no menu opens.
ProfileAccessibilityHandler::ProfileAccessibilityHandler (ProfileComponent& profileTile)
    : juce::AccessibilityHandler (profileTile, juce::AccessibilityRole::radioButton,
                                  juce::AccessibilityActions()
                                      .addAction (juce::AccessibilityActionType::press, [&profileTile] { profileTile.activate ({}); })
                                      .addAction (juce::AccessibilityActionType::toggle, [&profileTile] { profileTile.activate ({}); })),
      tile (profileTile)
{
}

juce::AccessibleState ProfileAccessibilityHandler::getCurrentState() const
{
    auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
    return tile.isSelected() ? state.withChecked() : state;
}

juce::String ProfileAccessibilityHandler::getTitle() const
{
    return tile.getTitle();
}
