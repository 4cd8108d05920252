/*
 * Checks an attachment that finds a parameter by name below a parent node, binds a text editor to
 * it and gives it up once the parameter is no longer in the device's tree. Letting go must empty
 * the editor without storing the empty text in the departed node.
 */
#include "control_app/widgets/ParameterTextEditorAttachment.h"
#include "tests/control_app/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::widgets;

namespace
{
    // The attachment takes the parent and looks for "name" itself, so the slot is reached by going
    // up from the parameter.
    juce::ValueTree profileSlot (const FixtureDevice& fixture, int slot)
    {
        return profileName (fixture, slot).getParent();
    }
}

TEST (ParameterTextEditorAttachment, BindsTheEditorToTheNamedParameter)
{
    auto fixture = loadFixtureDevice();
    ParameterTextEditor editor;
    ParameterTextEditorAttachment attachment (editor, profileSlot (fixture, 1), "name", fixture.service);

    EXPECT_EQ (attachment.getParameter(), profileName (fixture, 1));
    EXPECT_EQ (editor.getText(), "MIX ROOM");
}

TEST (ParameterTextEditorAttachment, LetsGoWhenItsParameterLeavesTheTree)
{
    for (const auto& departure : departures())
    {
        auto fixture = loadFixtureDevice();
        auto name = profileName (fixture, 0);
        ParameterTextEditor editor;
        ParameterTextEditorAttachment attachment (editor, profileSlot (fixture, 0), "name", fixture.service);
        ASSERT_EQ (editor.getText(), "STUDIO A") << departure.what;

        departure.leave (fixture, name);
        // The outcome is checked only after the posted messages have run, so a late write of the
        // emptied text would be caught too.
        ASSERT_TRUE (pumpPostedMessages());

        EXPECT_FALSE (attachment.isBound()) << departure.what;
        EXPECT_EQ (editor.getText(), "") << departure.what;
        EXPECT_EQ (name[shared::treeIds::value], juce::var ("STUDIO A")) << departure.what;

        // Typing into the released editor must not reach the old node, which the test still holds.
        editor.insertTextAtCaret ("X");
        ASSERT_TRUE (pumpPostedMessages());
        EXPECT_EQ (name[shared::treeIds::value], juce::var ("STUDIO A")) << departure.what;
    }
}
