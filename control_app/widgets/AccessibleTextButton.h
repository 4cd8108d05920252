#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button that screen readers can present as an on/off switch even when clicking it does not
    toggle it (the owner flips its state, as the bound buttons' device does).

    Role radio button inside a radio group, else button; actions press and, when it counts as a toggle,
    toggle, both as a click; then it is checkable, ticked while on, with the read-only value "On" or "Off".
    The title is the component's title, or the button text without one.
*/
class AccessibleTextButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    /** Presents the button as checkable whatever its toggling (off by default). */
    void setAccessibleAsToggle (bool shouldPresentAsToggle);
    bool isAccessibleAsToggle() const noexcept  { return accessibleAsToggle; }

    /** Whether assistive technology sees a toggle: it can toggle, clicks toggle it, or it is set to. */
    bool presentsAsToggle() const;

protected:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    bool accessibleAsToggle = false;
};
