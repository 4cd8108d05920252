/*
 * Checks what a screen reader is told about the button: role, actions, checked state, value text
 * and title. The tests create the accessibility handler directly, so the button needs no window.
 * The handler reads the button's state live, and its actions end in ordinary clicks that arrive
 * through the message loop.
 */
#include "control_app/widgets/AccessibleTextButton.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    // Makes the inherited constructors usable and brings createAccessibilityHandler into public
    // reach.
    struct Button : AccessibleTextButton
    {
        using AccessibleTextButton::AccessibleTextButton;
        using AccessibleTextButton::createAccessibilityHandler;
    };
}

TEST (AccessibleTextButton, PresentsItselfAsAToggleWhenItTogglesOrIsToldTo)
{
    // The toggle flag stands for several results at once: the toggle action, being checkable,
    // being checked and having a value. A radio button changes its role as well.
    struct Case { const char* what; std::function<void (Button&)> setUp; juce::AccessibilityRole role; bool toggle; };

    const Case cases[] {
        { "plain",                [] (Button&) {},                                  juce::AccessibilityRole::button,      false },
        { "clicks toggle",        [] (Button& b) { b.setClickingTogglesState (true); }, juce::AccessibilityRole::button,  true },
        { "toggleable",           [] (Button& b) { b.setToggleable (true); },       juce::AccessibilityRole::button,      true },
        { "accessible as toggle", [] (Button& b) { b.setAccessibleAsToggle (true); }, juce::AccessibilityRole::button,    true },
        { "in a radio group",     [] (Button& b) { b.setRadioGroupId (3); },        juce::AccessibilityRole::radioButton, true },
    };

    for (const auto& c : cases)
    {
        Button button ("MONO");
        c.setUp (button);
        // Switched on in the plain case too, which shows that a button not presented as a toggle
        // reports itself unchecked whatever its state.
        button.setToggleState (true, juce::dontSendNotification);
        const auto handler = button.createAccessibilityHandler();

        EXPECT_EQ (handler->getRole(), c.role) << c.what;
        EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::press)) << c.what;
        EXPECT_EQ (handler->getActions().contains (juce::AccessibilityActionType::toggle), c.toggle) << c.what;
        EXPECT_EQ (handler->getCurrentState().isCheckable(), c.toggle) << c.what;
        EXPECT_EQ (handler->getCurrentState().isChecked(), c.toggle) << c.what;
        EXPECT_EQ (handler->getValueInterface() != nullptr, c.toggle) << c.what;

        // A plain button has no value interface, so the lines below would dereference null for it.
        if (c.toggle)
        {
            EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "On") << c.what;
            EXPECT_TRUE (handler->getValueInterface()->isReadOnly()) << c.what;
            // The handler is kept from before, so "Off" shows that the text is read at each call
            // and not stored at creation.
            button.setToggleState (false, juce::dontSendNotification);
            EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Off") << c.what;
            EXPECT_FALSE (handler->getCurrentState().isChecked()) << c.what;
        }
    }
}

// The button is only presented as a toggle and does not toggle on clicks. Both actions must then
// do the same thing, one click each.
TEST (AccessibleTextButton, BothActionsClickWithoutTogglingByThemselves)
{
    Button button ("MONO");
    button.setAccessibleAsToggle (true);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    const auto handler = button.createAccessibilityHandler();

    // invoke returns whether the handler has such an action, not whether the click has happened.
    // The clicks are posted, hence the wait for both.
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::toggle));
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return clicks == 2; }));

    // The owner decides the state: a click on a button that does not toggle leaves it off.
    EXPECT_FALSE (button.getToggleState());
}

// The button text is only the fallback: once a title is set, it wins over "MONO".
TEST (AccessibleTextButton, TitleIsTheComponentsTitleElseTheButtonText)
{
    Button button ("MONO");
    EXPECT_EQ (button.createAccessibilityHandler()->getTitle(), "MONO");

    button.setTitle ("Mono sum");
    EXPECT_EQ (button.createAccessibilityHandler()->getTitle(), "Mono sum");
}
