/*
 * Checks the attachment that binds a button to a parameter found by name below a subtree. The
 * parameter's value drives the toggle state and chooses between the two texts, and a click writes
 * back to the node. Once the parameter leaves the tree, the button must return to its plain,
 * switched-off look.
 */
#include "control_app/widgets/ParameterButtonAttachment.h"
#include "control_app/widgets/ParameterIconButton.h"
#include "tests/control_app/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::widgets;

TEST (ParameterButtonAttachment, BindsTheButtonToTheNamedParameter)
{
    auto fixture = loadFixtureDevice();
    auto mute = shared::tree::findChildParameter (outputChannel (fixture, "MASTER"), "Mute");
    mute.setProperty (shared::treeIds::value, 1, nullptr);
    ParameterTextButton button ("Mute");
    ParameterButtonAttachment attachment (button, outputChannel (fixture, "MASTER"), "Mute", fixture.service, "MUTED", "MUTE");

    EXPECT_TRUE (attachment.isBound());
    EXPECT_EQ (attachment.getParameter(), mute);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "MUTED");

    // The button is on, so the click switches it off and writes 0.
    clickWith (button);
    EXPECT_EQ (mute[shared::treeIds::value], juce::var (0));
}

TEST (ParameterButtonAttachment, AnIconButtonWithoutTextsShowsItsName)
{
    auto fixture = loadFixtureDevice();
    ParameterIconButton button ("DIM");
    ParameterButtonAttachment attachment (button, outputChannel (fixture, "MASTER"), "Dim", fixture.service);

    // With no on and off texts passed, the attachment leaves the name in place.
    EXPECT_EQ (button.getButtonText(), "DIM");
    outputChannel (fixture, "MASTER").getChildWithProperty (shared::treeIds::name, "Dim").setProperty (shared::treeIds::value, 1, nullptr);
    EXPECT_TRUE (button.getToggleState());
}

TEST (ParameterButtonAttachment, LetsGoWhenItsParameterLeavesTheTree)
{
    for (const auto& departure : departures())
    {
        auto fixture = loadFixtureDevice();
        auto mute = shared::tree::findChildParameter (outputChannel (fixture, "MASTER"), "Mute");
        mute.setProperty (shared::treeIds::value, 1, nullptr);
        ParameterTextButton button ("Mute");
        ParameterButtonAttachment attachment (button, fixture.state, "Mute", fixture.service, "MUTED", "MUTE");
        // The search starts at the whole state, so this makes sure that the node about to leave is
        // the one that was bound.
        ASSERT_EQ (attachment.getParameter(), mute) << departure.what;

        departure.leave (fixture, mute);

        EXPECT_FALSE (attachment.isBound()) << departure.what;
        EXPECT_FALSE (button.getToggleState()) << departure.what;
        // "Mute" is the button's own name and differs in case from the bound texts "MUTED" and
        // "MUTE", so a leftover text would be noticed.
        EXPECT_EQ (button.getButtonText(), "Mute") << departure.what;

        clickWith (button);
        mute.setProperty (shared::treeIds::value, 1, nullptr);
        EXPECT_EQ (mute[shared::treeIds::value], juce::var (1)) << departure.what;
        // The node holds 1 again, which a button still listening would show as on.
        EXPECT_FALSE (button.getToggleState()) << departure.what;
    }
}

TEST (ParameterButtonAttachment, LeavesTheButtonUnboundWithoutSuchAParameter)
{
    auto fixture = loadFixtureDevice();
    ParameterTextButton button ("Mute");
    ParameterButtonAttachment attachment (button, fixture.state, "NoSuchParameter", fixture.service);

    EXPECT_FALSE (attachment.isBound());
    clickWith (button);
    // A click on an unbound button does not flip its toggle state either.
    EXPECT_FALSE (button.getToggleState());
}
