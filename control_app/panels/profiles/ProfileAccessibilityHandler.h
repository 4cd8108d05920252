#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ProfileComponent;

/** A profile tile as screen readers see it: a radio button, checked on the current profile, pressed or
    toggled as a click on the tile.
*/
class ProfileAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit ProfileAccessibilityHandler (ProfileComponent& tile);

    static constexpr const char* helpText = "Select this profile, or use CTRL + ENTER to display options, or SHIFT + UP/DOWN to reorder";

    juce::AccessibleState getCurrentState() const override;
    juce::String getTitle() const override;
    juce::String getHelp() const override      { return helpText; }

private:
    ProfileComponent& tile;
};
