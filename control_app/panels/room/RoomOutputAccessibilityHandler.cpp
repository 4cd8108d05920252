/*
 * Presents a room output button to screen readers: its state is appended to the title, the
 * description and help follow setup mode, and accessibility actions become button clicks. Texts
 * are built from the button on each query, so no state is cached here.
 */
#include "control_app/panels/room/RoomOutputAccessibilityHandler.h"

#include "control_app/panels/room/RoomOutputButton.h"

namespace
{
    // The actions hold the button by reference, so they must not outlive it.
    juce::AccessibilityActions clickActions (RoomOutputButton& button)
    {
        // Asynchronous, as a mouse click is: the click handler reads the modifier keys held by then.
        auto click = [&button] { button.triggerClick(); };
        return juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, click)
                                           .addAction (juce::AccessibilityActionType::toggle, click);
    }
}

RoomOutputAccessibilityHandler::RoomOutputAccessibilityHandler (RoomOutputButton& b)
    : juce::AccessibilityHandler (b, juce::AccessibilityRole::button, clickActions (b)), button (b)
{
}

juce::String RoomOutputAccessibilityHandler::getTitle() const
{
    auto title = button.getTitle().isNotEmpty() ? button.getTitle() : button.getButtonText();

    if (button.isSelectedInSetupMode())
        title << ", selected";

    // Mute hides solo when both are set: a selected output titled "Left" that is muted and soloed
    // gives "Left, selected, muted".
    if (button.isMuted())
        title << ", muted";
    else if (button.isSoloed())
        title << ", soloed";

    return title;
}

juce::String RoomOutputAccessibilityHandler::getDescription() const
{
    return button.isSetupMode() ? "Select" : "Mute / Solo";
}

juce::String RoomOutputAccessibilityHandler::getHelp() const
{
    return button.isSetupMode() ? "Select this button to show setup options for this output"
                                : "Select this button to toggle mute or SHIFT + ENTER to toggle solo for this output";
}
