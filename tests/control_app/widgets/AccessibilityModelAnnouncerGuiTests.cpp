/*
 * Checks when the announcer keeps quiet about a change because the control registered for that
 * parameter already has the screen reader focus. A test binds the fixture device, registers a
 * control under a parameter name and list index, moves the focus, changes the model and compares
 * what was heard. Registration has to follow binding, because binding builds the handler lists
 * anew and drops earlier registrations.
 */
#include "tests/control_app/widgets/AccessibilityModelAnnouncerTestSupport.h"

using namespace tavra::test;

namespace
{
    /** A control a screen reader can focus, in a window of its own as the master panel's are: the framework
        gives a component an accessibility handler only there. */
    struct FocusableControl : juce::Component
    {
        // Being on the desktop gives the control a window, without which getAccessibilityHandler
        // would return null in takeScreenReaderFocus.
        FocusableControl()
        {
            setWantsKeyboardFocus (true);
            setSize (40, 20);
            addToDesktop (0);
        }

        void takeScreenReaderFocus()    { getAccessibilityHandler()->grabFocus(); }
    };

    /** A child control focusable inside its parent's window. */
    struct FocusableChild : juce::Component
    {
        FocusableChild()                { setWantsKeyboardFocus (true); setSize (10, 10); }
        void takeScreenReaderFocus()    { getAccessibilityHandler()->grabFocus(); }
    };
}

TEST_F (AnnouncerTest, AChangeIsLeftToTheRegisteredControlWhileItHasTheScreenReaderFocus)
{
    bind (fixture);
    FocusableControl volume, elsewhere;
    announcer.registerComponent ("Vol", &volume, 0);

    volume.takeScreenReaderFocus();
    setValue (masterOutput(), "Vol", -20.0);
    EXPECT_TRUE (heard.isEmpty());

    // Other parameters are still said, and so is the volume once the focus moved on.
    setValue (masterOutput(), "Mute", true);
    elsewhere.takeScreenReaderFocus();
    setValue (masterOutput(), "Vol", -30.0);
    EXPECT_EQ (heard, (juce::StringArray { "On, Mute, button", "-30dB, Volume, slider" }));
}

// The focus may sit deeper than the registered component: here button is registered, child has the
// focus, and the Mute change is still unsaid.
TEST_F (AnnouncerTest, AFocusedChildOfTheRegisteredControlKeepsItsChangesUnsaid)
{
    bind (fixture);
    FocusableControl button;
    FocusableChild child;
    button.addAndMakeVisible (child);
    announcer.registerComponent ("Mute", &button, 0);

    child.takeScreenReaderFocus();
    setValue (masterOutput(), "Mute", true);
    EXPECT_TRUE (heard.isEmpty());
}

TEST_F (AnnouncerTest, RegistrationOutsideAListOrUnderAnUnwatchedNameDoesNothing)
{
    // Removing the second input before binding leaves one "G" handler instead of two.
    input (1).getParent().removeChild (input (1), nullptr);
    bind (fixture);
    EXPECT_EQ (announcer.getNumHandlers ("G"), 1);
    EXPECT_EQ (announcer.getNumHandlers ("Vol"), 1);
    EXPECT_EQ (announcer.getNumHandlers ("Trim"), 0);

    FocusableControl control;
    // Vol has one handler, so index 0 is its only valid place and index 1 lies just past the end.
    // Trim has no handler at all.
    announcer.registerComponent ("Vol", &control, 1);
    announcer.registerComponent ("Trim", &control, 0);
    // With the focus on this control, a registration wrongly taken for Vol would silence the
    // change below.
    control.takeScreenReaderFocus();

    setValue (masterOutput(), "Vol", -20.0);
    EXPECT_EQ (heard, (juce::StringArray { "-20dB, Volume, slider" }));
}

TEST_F (AnnouncerTest, BindingAgainLeavesOneHandlerPerParameterAndTheNewRegistrationCounts)
{
    FocusableControl before, after;
    bind (fixture);
    announcer.registerComponent ("Mute", &before, 0);
    bind (fixture);

    for (const auto* name : { "Vol", "Mute", "Dim", "mono", "plrty", "CurProfile" })
        EXPECT_EQ (announcer.getNumHandlers (name), 1) << name;

    // These parameters belong to the inputs, and the fixture has two of them.
    for (const auto* name : { "G", "48V", "instr" })
        EXPECT_EQ (announcer.getNumHandlers (name), 2) << name;

    // The first binding's registration went with its handlers.
    before.takeScreenReaderFocus();
    setValue (masterOutput(), "Mute", true);
    EXPECT_EQ (heard, (juce::StringArray { "On, Mute, button" }));

    announcer.registerComponent ("Mute", &after, 0);
    after.takeScreenReaderFocus();
    setValue (masterOutput(), "Mute", false);
    // Still the one entry from before: the second Mute change is silent because the newly
    // registered control has the focus.
    EXPECT_EQ (heard.size(), 1);
}

TEST_F (AnnouncerTest, ARegisteredControlThatIsDeletedNoLongerCounts)
{
    bind (fixture);
    {
        // The inner scope destroys the control while it is both registered and focused, so the
        // later change must not reach it through a dangling pointer.
        FocusableControl volume;
        announcer.registerComponent ("Vol", &volume, 0);
        volume.takeScreenReaderFocus();
    }

    setValue (masterOutput(), "Vol", -20.0);
    EXPECT_EQ (heard, (juce::StringArray { "-20dB, Volume, slider" }));
}
