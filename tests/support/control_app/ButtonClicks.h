#pragma once

#include "tests/support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavra::test
{
    /** Clicks the button as the framework does for a mouse or an assistive click, with these modifier keys
        held, and lets the click be handled.
    */
    inline void clickWith (juce::Button& button, juce::ModifierKeys modifiers = {})
    {
        const auto before = juce::ModifierKeys::currentModifiers;
        juce::ModifierKeys::currentModifiers = modifiers;
        button.triggerClick();
        pumpPostedMessages();
        juce::ModifierKeys::currentModifiers = before;
    }
}
