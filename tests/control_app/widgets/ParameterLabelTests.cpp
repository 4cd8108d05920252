/*
 * Checks a label that shows a text parameter or, on request, the name belonging to a numeric one,
 * and writes edits back to the tree node. An edit goes from the text editor through the
 * parameter's model, which drops characters and limits the length, into the node, and the label
 * then shows what was stored. Placeholder texts such as "empty" and "Invalid" are for display and
 * must not end up in the node. Several tests change the node directly to see whether the label
 * still follows it.
 */
#include "control_app/widgets/ParameterLabel.h"

#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/MessageLoop.h"
#include "tests/control_app/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace ids = shared::treeIds;
using tavra::test::widgets::profileName;   // slots 0-2: "STUDIO A", "MIX ROOM", "ATMOS 7.1.4", then empty ones

namespace
{
    // Opens the editor and replaces its text without a change message. Nothing is stored yet: the
    // caller decides by hiding the editor with false to keep the text or true to discard it. A
    // failed assertion here leaves this helper but does not stop the calling test.
    void typeIntoEditor (ParameterLabel& label, const juce::String& text)
    {
        label.showEditor();
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->setText (text, false);
    }
}

TEST (ParameterLabel, ShowsTheValueAtOnceAndFollowsTheNode)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto name = profileName (fixture, 0);
    ASSERT_TRUE (name.isValid());

    juce::StringArray reported;
    ParameterLabel label (false);
    // Installed before the binding, so the first text is reported as well and the list ends up
    // with two entries.
    label.onParameterTextChanged = [&] (const juce::String& text) { reported.add (text); };
    label.setParameter (name, fixture.service);

    EXPECT_EQ (label.getName(), "ParameterLabel");
    EXPECT_EQ (label.getText(), "STUDIO A");
    EXPECT_EQ (label.getTitle(), "STUDIO A");

    name.setProperty (ids::value, "CONTROL ROOM", nullptr);
    EXPECT_EQ (label.getText(), "CONTROL ROOM");
    EXPECT_EQ (label.getParameterText(), "CONTROL ROOM");
    EXPECT_EQ (reported, juce::StringArray ({ "STUDIO A", "CONTROL ROOM" }));
}

TEST (ParameterLabel, AnEmptyTextShowsEmptyWithoutWritingItBack)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto name = profileName (fixture, 4);
    ASSERT_EQ (name[ids::value].toString(), "");

    int heard = 0;
    // Counts changes announced to label listeners, to catch the placeholder being announced more
    // than once.
    struct Counter : juce::Label::Listener
    {
        explicit Counter (int& n) : count (n) {}
        void labelTextChanged (juce::Label*) override { ++count; }
        int& count;
    } counter (heard);

    ParameterLabel label (false);
    label.addListener (&counter);
    label.setParameter (name, fixture.service);
    label.removeListener (&counter);

    EXPECT_EQ (label.getText(), "empty");
    EXPECT_EQ (heard, 1);

    // A write of the placeholder might arrive later through the message loop, so pending messages
    // are run before the node is read.
    ASSERT_TRUE (tavra::test::pumpPostedMessages());
    EXPECT_EQ (name[ids::value].toString(), "");
}

TEST (ParameterLabel, AnEditedTextIsWrittenConstrainedByTheModel)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto name = profileName (fixture, 1);
    ParameterLabel label (name, fixture.service, false);

    // In "Mix Room 3" the lower-case letters are dropped while capitals, spaces and the digit
    // stay. The stored long text ends in a space, which is its 31st character.
    const struct { const char* typed; const char* stored; } table[] {
        { "MIX ROOM 2", "MIX ROOM 2" },
        { "Mix Room 3", "M R 3" },                                                  // only the model's characters
        { "A VERY LONG NAME THAT DOES NOT FIT", "A VERY LONG NAME THAT DOES NOT " },  // 31 characters at most
        { "A VERY LONG NAME THAT DOES NOT FIT EITHER", "A VERY LONG NAME THAT DOES NOT " }, // trimmed to what is stored
        { "A VERY LONG NAME THAT DOES NOT ?", "A VERY LONG NAME THAT DOES NOT " },
    };

    for (const auto& row : table)
    {
        typeIntoEditor (label, row.typed);
        label.hideEditor (false);

        EXPECT_EQ (name[ids::value].toString(), row.stored) << row.typed;
        // The last three rows store the same text, so the node does not change after the first of
        // them. The label must therefore correct its text itself and not wait for a change from
        // the tree.
        EXPECT_EQ (label.getText(), row.stored) << row.typed;
        EXPECT_EQ (label.getTitle(), row.stored) << row.typed;
    }

    // Setting the value from code passes through the same model, which drops the underscore.
    label.setParameterValue ("ROOM_4");
    EXPECT_EQ (name[ids::value].toString(), "ROOM4");
}

TEST (ParameterLabel, GivesBackTheParameterTextWhileTheEditorHoldsAnother)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto name = profileName (fixture, 2);
    ParameterLabel label (name, fixture.service, false);

    typeIntoEditor (label, "SOMETHING ELSE");
    // While editing, the parameter's text comes from the node's value and not from the open
    // editor.
    EXPECT_EQ (label.getParameterText(), "ATMOS 7.1.4");

    // True discards the typed text, so neither the label nor the node takes it over.
    label.hideEditor (true);
    EXPECT_EQ (label.getText(), "ATMOS 7.1.4");
    EXPECT_EQ (name[ids::value].toString(), "ATMOS 7.1.4");
}

TEST (ParameterLabel, ShowsTheNameAtTheValuesPositionWhenAskedForNames)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto mode = shared::tree::findParameter (fixture.state, "FnKeyModeSurnd");   // MONO, DIM, POLARITY, REFERENCE VOLUME, INPUT SOURCE
    const auto trim = shared::tree::findParameter (fixture.state, "Trim");

    ParameterLabel names (mode, fixture.service, true);
    ParameterLabel numbers (mode, fixture.service, false);
    // This parameter has no list of names, so asking for one gives "-".
    ParameterLabel notALookup (trim, fixture.service, true);

    // The value serves as an index into the names: 4 gives the fifth name, although the table has
    // no entry for 3. Both 5 and -1 lie outside the five names and give an empty text.
    const struct { juce::var value; const char* name; const char* number; } table[] {
        { 0, "MONO", "0" }, { 2, "POLARITY", "2" }, { 4, "INPUT SOURCE", "4" }, { 5, "", "5" }, { -1, "", "-1" }
    };

    for (const auto& row : table)
    {
        mode.setProperty (ids::value, row.value, nullptr);
        EXPECT_EQ (names.getText(), row.name) << row.number;
        EXPECT_EQ (numbers.getText(), row.number);
    }

    EXPECT_EQ (notALookup.getText(), "-");
}

TEST (ParameterLabel, AnInvalidNodeShowsInvalidAndAnUnknownKeyWritesNothing)
{
    ParameterLabel label (false);
    label.setParameter ({}, std::make_shared<shared::ValueModelService>());
    EXPECT_EQ (label.getText(), "Invalid");

    // The service created below holds no models, so key 99 cannot be resolved. The text can still
    // be shown, but an edit has nothing to constrain it and is dropped.
    juce::ValueTree unknown (ids::param, { { ids::name, "X" }, { ids::key, 99 }, { ids::value, "ABC" } });
    label.setParameter (unknown, std::make_shared<shared::ValueModelService>());
    EXPECT_EQ (label.getText(), "ABC");

    typeIntoEditor (label, "DEF");
    label.hideEditor (false);
    EXPECT_EQ (unknown[ids::value].toString(), "ABC");
    EXPECT_EQ (label.getText(), "ABC") << "shows what the node holds";
}

TEST (ParameterLabel, ClearingShowsNothingAndLetsGoOfTheNode)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto name = profileName (fixture, 0);
    ParameterLabel label (name, fixture.service, false);

    label.clearParameter();
    EXPECT_EQ (label.getText(), "");
    EXPECT_EQ (label.getParameterText(), "");

    // The node is still in the tree, so a leftover listener would show "OTHER".
    name.setProperty (ids::value, "OTHER", nullptr);
    EXPECT_EQ (label.getText(), "");

    // The editor still opens on a cleared label, but what is typed has no node to go to.
    typeIntoEditor (label, "TYPED");
    label.hideEditor (false);
    EXPECT_EQ (name[ids::value].toString(), "OTHER");
}

TEST (ParameterLabel, IsEditedOnDoubleClickAndPressOpensAndClosesTheEditor)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto name = profileName (fixture, 0);
    ParameterLabel label (name, fixture.service, false);

    EXPECT_TRUE (label.isEditableOnDoubleClick());
    EXPECT_FALSE (label.isEditableOnSingleClick());
    // Losing focus keeps the typed text, as hiding the editor with false does.
    EXPECT_FALSE (label.doesLossOfFocusDiscardChanges());

    const auto handler = label.createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::editableText);

    // Pressing works as a toggle: the first press opens the editor.
    ASSERT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    ASSERT_TRUE (label.isBeingEdited());
    label.getCurrentTextEditor()->setText ("PRESSED", false);

    // The second press closes the editor and stores the text, so this path commits and does not
    // discard.
    ASSERT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_FALSE (label.isBeingEdited());
    EXPECT_EQ (name[ids::value].toString(), "PRESSED");

    // With editing switched off, a press must not open the editor by a side door.
    label.setEditable (false, false);
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_FALSE (label.isBeingEdited());
}
