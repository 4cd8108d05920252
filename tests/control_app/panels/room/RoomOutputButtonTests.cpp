/*
 * Checks a room output's button from both sides: parameters are written to the fixture device and
 * the button's state, titles and the panel's clear buttons are read back, or the button is clicked
 * and the device's parameters are read. The click tests rely on the panel's listener to bring a
 * written parameter back to the button. Parameters are addressed by output number from 1 and
 * buttons by position from 0, so button (5) goes with output 6.
 */
#include "tests/control_app/panels/room/RoomTestSupport.h"

#include "control_app/panels/room/RoomOutputAccessibilityHandler.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::room;

TEST (RoomOutputButton, ShowsEachDisplayStateOfMuteSoloAndSelection)
{
    // State numbers as the table uses them: 0 plain, 1 soloed, 2 muted, and for a selected output
    // 3 plain, 4 muted, 5 soloed.
    struct Case { bool muted, soloed, selected; int state; };

    // Muted wins over soloed for an unselected output, soloed for a selected one.
    const std::vector<Case> cases {
        { false, false, false, 0 }, { false, true, false, 1 }, { true, false, false, 2 }, { true, true, false, 2 },
        { false, false, true, 3 },  { true, false, true, 4 },  { false, true, true, 5 },  { true, true, true, 5 },
    };

    BoundRoomPanel room;
    // Output 1 starts out selected in a freshly bound panel. Deselecting it leaves output 6 as the
    // one output whose selection the cases change.
    room.button (0).setSelected (false, juce::dontSendNotification);
    auto& button = room.button (5);   // output 6, RS

    // The cases share one panel, so each writes mute, solo and selection in full. A value left out
    // would carry over from the case before.
    for (const auto& c : cases)
    {
        setValue (room.device, 6, "Mute", c.muted);
        setValue (room.device, 6, "Solo", c.soloed);
        button.setSelected (c.selected, juce::dontSendNotification);

        EXPECT_EQ (button.getDisplayState(), c.state) << c.muted << c.soloed << c.selected;
        EXPECT_EQ (button.getOutputState(), c.state);
        EXPECT_EQ (button.isMuted(), c.muted);
        EXPECT_EQ (button.isSoloed(), c.soloed);
        EXPECT_EQ (button.getToggleState(), c.selected);
        // The clear buttons are expected to follow the shown state and not the raw parameters. An
        // unselected output that is muted and soloed is in state 2, so only clear-mute appears;
        // selected, it is in state 5 and only clear-solo does.
        EXPECT_EQ (room.panel.getClearMuteButton().isVisible(), c.state == 2 || c.state == 4);
        EXPECT_EQ (room.panel.getClearSoloButton().isVisible(), c.state == 1 || c.state == 5);
    }
}

TEST (RoomOutputButton, ClickModifiersMuteSoloOrClearInTheirOrderOfPrecedence)
{
    const auto none = juce::ModifierKeys(), shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier),
               ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), alt = juce::ModifierKeys (juce::ModifierKeys::altModifier),
               shiftAlt = juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier),
               ctrlShift = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier),
               ctrlAlt = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);

    // Output 1 is clicked; output 2 is the rest of the room. Flags: mute 1, solo 1, other mute 1, other solo 1.
    struct Flags { bool mute, solo, otherMute, otherSolo; };
    // The flags before are written to the device and those after are read from it. For alt on a
    // soloed output, { 0, 1, 1, 1 } becomes { 0, 0, 1, 0 }: both solos go, and the mute of output
    // 2 stays because output 1 was not muted.
    struct Case { const char* what; juce::ModifierKeys modifiers; bool setup; Flags before, after; const char* announced; };

    const std::vector<Case> cases {
        { "plain click mutes",                     none,      false, { 0, 0, 0, 0 }, { 1, 0, 0, 0 }, "" },
        { "plain click unmutes",                   none,      false, { 1, 0, 1, 0 }, { 0, 0, 1, 0 }, "" },
        { "shift solos",                           shift,     false, { 0, 0, 0, 0 }, { 0, 1, 0, 0 }, "" },
        { "shift unsolos",                         shift,     false, { 0, 1, 0, 1 }, { 0, 0, 0, 1 }, "" },
        { "ctrl does nothing",                     ctrl,      false, { 1, 1, 1, 1 }, { 1, 1, 1, 1 }, "" },
        { "ctrl wins over shift",                  ctrlShift, false, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, "" },
        { "ctrl wins over alt",                    ctrlAlt,   false, { 1, 0, 1, 0 }, { 1, 0, 1, 0 }, "" },
        { "alt on a muted output clears mutes",    alt,       false, { 1, 0, 1, 1 }, { 0, 0, 0, 1 }, "All outputs unmuted" },
        { "alt on a soloed output clears solos",   alt,       false, { 0, 1, 1, 1 }, { 0, 0, 1, 0 }, "All outputs unsoloed" },
        { "alt on a plain output does nothing",    alt,       false, { 0, 0, 1, 1 }, { 0, 0, 1, 1 }, "" },
        { "shift+alt clears solos without toggling first", shiftAlt, false, { 0, 1, 0, 1 }, { 0, 0, 0, 0 }, "All outputs unsoloed" },
        { "shift+alt on a muted output keeps mutes",       shiftAlt, false, { 1, 0, 1, 0 }, { 1, 0, 1, 0 }, "" },
        { "set-up mode writes nothing",            none,      true,  { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, "" },
        { "set-up mode: shift writes nothing",     shift,     true,  { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, "" },
        { "set-up mode: alt clears nothing",       alt,       true,  { 1, 1, 1, 1 }, { 1, 1, 1, 1 }, "" },
    };

    for (const auto& c : cases)
    {
        // A new room for each case, so that neither parameters nor announcements of an earlier
        // click count towards this one.
        BoundRoomPanel room;
        setValue (room.device, 1, "Mute", c.before.mute);
        setValue (room.device, 1, "Solo", c.before.solo);
        setValue (room.device, 2, "Mute", c.before.otherMute);
        setValue (room.device, 2, "Solo", c.before.otherSolo);
        room.panel.setSetupMode (c.setup);

        clickWith (room.button (0), c.modifiers);

        EXPECT_EQ (valueOf (room.device, 1, "Mute"), c.after.mute) << c.what;
        EXPECT_EQ (valueOf (room.device, 1, "Solo"), c.after.solo) << c.what;
        EXPECT_EQ (valueOf (room.device, 2, "Mute"), c.after.otherMute) << c.what;
        EXPECT_EQ (valueOf (room.device, 2, "Solo"), c.after.otherSolo) << c.what;
        // Joining with a bar makes a second announcement fail the comparison, and an empty text
        // means that nothing was announced.
        EXPECT_EQ (room.announcements.joinIntoString ("|"), juce::String (c.announced)) << c.what;
    }
}

TEST (RoomOutputButton, APlainClickMutesThroughTheParameterAndTheListenerShowsIt)
{
    BoundRoomPanel room;
    auto& button = room.button (2);
    // The click is expected to reach the device first. Nothing here sets the button's state
    // directly, so state 2 below has to come from the changed parameter.
    clickWith (button);

    EXPECT_TRUE (valueOf (room.device, 3, "Mute"));
    EXPECT_EQ (button.getDisplayState(), 2);
    EXPECT_TRUE (room.panel.getClearMuteButton().isVisible());

    // The device's own change reaches the button the same way.
    setValue (room.device, 3, "Mute", false);
    EXPECT_EQ (button.getDisplayState(), 0);
    EXPECT_FALSE (room.panel.getClearMuteButton().isVisible());
}

TEST (RoomOutputButton, DescribesItselfToAssistiveTechnology)
{
    // "selected" is part of the title only in set-up mode: the fourth case is selected outside it
    // and reads "LS, soloed". An output both muted and soloed is called muted in set-up mode even
    // when selected, unlike the first test, where such an output is in state 5.
    struct Case { bool setup, selected, muted, soloed; const char* title; const char* description; bool setupHelp; };

    const std::vector<Case> cases {
        { true,  true,  true,  false, "LS, selected, muted", "Select",      true },
        { true,  true,  true,  true,  "LS, selected, muted", "Select",      true },
        { true,  false, false, true,  "LS, soloed",          "Select",      true },
        { false, true,  false, true,  "LS, soloed",          "Mute / Solo", false },
        { false, false, false, false, "LS",                  "Mute / Solo", false },
    };

    BoundRoomPanel room;
    auto& button = room.button (4);
    // One handler serves all the cases and is made before any of them, so title, description and
    // help have to be worked out when asked for. Texts stored at construction would fail from the
    // second case on.
    RoomOutputAccessibilityHandler handler (button);
    EXPECT_EQ (handler.getRole(), juce::AccessibilityRole::button);

    for (const auto& c : cases)
    {
        room.panel.setSetupMode (c.setup);
        setValue (room.device, 5, "Mute", c.muted);
        setValue (room.device, 5, "Solo", c.soloed);
        button.setSelected (c.selected, juce::dontSendNotification);

        EXPECT_EQ (handler.getTitle(), c.title);
        EXPECT_EQ (handler.getDescription(), c.description) << c.title;
        EXPECT_EQ (handler.getHelp(), c.setupHelp ? "Select this button to show setup options for this output"
                                                  : "Select this button to toggle mute or SHIFT + ENTER to toggle solo for this output");
    }

    // A press from assistive technology clicks as the mouse does.
    room.panel.setSetupMode (false);
    // The press toggles the mute, so it has to start from off for the wait below to see it turn
    // on.
    setValue (room.device, 5, "Mute", false);
    // Without a press action the invocation below would have nothing to click, so the test ends
    // here instead of waiting in vain.
    ASSERT_NE (handler.getActions().contains (juce::AccessibilityActionType::press), false);
    handler.getActions().invoke (juce::AccessibilityActionType::press);
    // The message loop is run until the mute arrives, so the test holds whether the press clicks
    // at once or through a posted message.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return valueOf (room.device, 5, "Mute"); }));
}
