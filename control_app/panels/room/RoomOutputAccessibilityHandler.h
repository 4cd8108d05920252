#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class RoomOutputButton;

/** How a room output button presents itself to assistive technology: a button whose title carries its
    selection (in set-up mode), mute and solo, and whose press and toggle actions click it with the
    modifier keys held at that moment.
*/
class RoomOutputAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit RoomOutputAccessibilityHandler (RoomOutputButton& button);

    juce::String getTitle() const override;
    juce::String getDescription() const override;
    juce::String getHelp() const override;

private:
    RoomOutputButton& button;
};
