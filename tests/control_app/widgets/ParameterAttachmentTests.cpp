/*
 * Checks the attachments that look up a parameter by name below a subtree and bind a slider or
 * label to it. While bound, changes travel both ways between widget and tree node. When the
 * parameter or an ancestor leaves the tree, or the attachment is destroyed, the widget must be
 * cleared and the link cut in both directions. The tests keep their own handle to the node, so
 * they can still write to it after it has been detached.
 */
#include "control_app/widgets/ParameterLabelAttachment.h"
#include "control_app/widgets/ParameterSliderAttachment.h"

#include "shared/gui/ComponentProperties.h"
#include "shared/model/tree/TreeIds.h"
#include "tests/control_app/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace ids = shared::treeIds;
using shared::ui::ComponentProperties;
using tavra::test::widgets::outputChannel;

namespace
{
    // A ValueTree is a handle to a shared node, so passing it by value still removes the real one,
    // and the copy keeps it alive during the removal. The null argument means that no undo step is
    // recorded.
    void removeFromParent (juce::ValueTree tree)
    {
        tree.getParent().removeChild (tree, nullptr);
    }
}

TEST (ParameterAttachment, BindsTheNamedParameterBelowTheSubtree)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto channel = outputChannel (fixture, "L");
    auto trim = shared::tree::findParameter (channel, "Trim");
    // Set before binding, so the slider must pick up an existing value and not wait for a change.
    trim.setProperty (ids::value, -4.5, nullptr);

    juce::UndoManager undoManager;
    ParameterSlider slider;
    ParameterSliderAttachment attachment (slider, channel, "Trim", fixture.service, &undoManager);

    EXPECT_TRUE (attachment.isBound());
    EXPECT_EQ (attachment.getParameter(), trim);
    EXPECT_EQ (slider.getValue(), -4.5);

    slider.onDragStart();
    // The synchronous notification makes the write to the node happen inside this call, between
    // the start and the end of the drag.
    slider.setValue (2.0, juce::sendNotificationSync);
    slider.onDragEnd();
    EXPECT_DOUBLE_EQ ((double) trim[ids::value], 2.0);

    // The initial -4.5 was written without an undo manager, so the drag is what this undo takes
    // back.
    ASSERT_TRUE (undoManager.undo());
    EXPECT_DOUBLE_EQ ((double) trim[ids::value], -4.5);
}

TEST (ParameterAttachment, PicksTheFirstOrTheLastOfSeveralParametersOfOneName)
{
    auto fixture = tavra::test::loadFixtureDevice();
    const auto outputs = fixture.state.getChildWithName (ids::Outputs);

    ParameterSlider first, last;
    ParameterSliderAttachment firstAttachment (first, outputs, "Trim", fixture.service);
    ParameterSliderAttachment lastAttachment (last, outputs, "Trim", fixture.service, nullptr, shared::tree::Match::last);

    // The parent's name tells which of the equally named parameters was bound.
    EXPECT_EQ (firstAttachment.getParameter().getParent()[ids::name].toString(), "L");
    EXPECT_EQ (lastAttachment.getParameter().getParent()[ids::name].toString(), "RTR");
}

TEST (ParameterAttachment, LetsGoWhenTheParameterOrAnythingAboveItLeavesTheTree)
{
    // Each row detaches the parameter at a different height, from the node itself up to the
    // device. In the rows that remove an ancestor, the parameter keeps its own parent, so watching
    // that link alone would miss the departure.
    const struct { const char* removed; std::function<juce::ValueTree (const tavra::test::FixtureDevice&)> pick; } table[] {
        { "the parameter", [] (const auto& f) { return shared::tree::findParameter (outputChannel (f, "L"), "Trim"); } },
        { "its channel", [] (const auto& f) { return outputChannel (f, "L"); } },
        { "the outputs", [] (const auto& f) { return f.state.getChildWithName (ids::Outputs); } },
        { "the state", [] (const auto& f) { return f.state; } },
        { "the device", [] (const auto& f) { return f.device; } },
    };

    for (const auto& row : table)
    {
        auto fixture = tavra::test::loadFixtureDevice();
        auto trim = shared::tree::findParameter (outputChannel (fixture, "L"), "Trim");
        // A value other than 0 makes the later reset to 0 visible.
        trim.setProperty (ids::value, 6.0, nullptr);

        ParameterSlider slider;
        ParameterSliderAttachment attachment (slider, fixture.device, "Trim", fixture.service);
        // Also proves that the search from the device found this very node, as its 6.0 shows up in
        // the slider.
        ASSERT_EQ (slider.getValue(), 6.0) << row.removed;

        removeFromParent (row.pick (fixture));

        EXPECT_FALSE (attachment.isBound()) << row.removed;
        EXPECT_FALSE (slider.getParameter().isValid()) << row.removed;
        EXPECT_EQ (slider.getValue(), 0.0) << row.removed;
        EXPECT_EQ (ComponentProperties::get<juce::String> (slider, ComponentProperties::unitsLabel, {}), "") << row.removed;

        // The detached node lives on through this handle; its changes must no longer reach the
        // slider.
        trim.setProperty (ids::value, 9.0, nullptr);
        EXPECT_EQ (slider.getValue(), 0.0) << row.removed;

        // The opposite direction: moving the released slider must leave the 9.0 in the node.
        slider.setValue (0.5, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ ((double) trim[ids::value], 9.0) << row.removed;
    }
}

TEST (ParameterAttachment, StaysBoundWhenOtherNodesLeaveOrTheSubtreeIsHungElsewhereWithItsRoot)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto trim = shared::tree::findParameter (outputChannel (fixture, "L"), "Trim");

    ParameterSlider slider;
    ParameterSliderAttachment attachment (slider, fixture.device, "Trim", fixture.service);

    // Removals elsewhere in the tree must not be mistaken for the loss of the bound parameter.
    removeFromParent (outputChannel (fixture, "R"));
    removeFromParent (fixture.device.getChildWithName (ids::Meters));
    // The temporary parent is gone at the end of this statement, so the node is both attached and
    // orphaned here. The path from the subtree to the parameter stays whole, and so must the
    // binding.
    juce::ValueTree ("Elsewhere").appendChild (fixture.node, nullptr);

    EXPECT_TRUE (attachment.isBound());
    trim.setProperty (ids::value, -3.0, nullptr);
    EXPECT_EQ (slider.getValue(), -3.0);
}

TEST (ParameterAttachment, ANameThatDoesNotExistLeavesTheWidgetUnbound)
{
    auto fixture = tavra::test::loadFixtureDevice();

    ParameterSlider slider;
    slider.setRangeLabels ("a", "b");
    ParameterSliderAttachment attachment (slider, fixture.device, "NoSuchParameter", fixture.service);

    EXPECT_FALSE (attachment.isBound());
    EXPECT_FALSE (slider.getParameter().isValid());
    // A failed lookup must not wipe labels that the widget was given by hand.
    EXPECT_EQ (ComponentProperties::get<juce::String> (slider, ComponentProperties::minLabel, {}), "a");

    ParameterSlider withoutService;
    // The parameter exists here, but without a service there is no binding.
    ParameterSliderAttachment noService (withoutService, fixture.device, "Trim", nullptr);
    EXPECT_FALSE (noService.isBound());
    EXPECT_FALSE (withoutService.getParameter().isValid());
}

TEST (ParameterAttachment, ClearsTheWidgetWhenTheAttachmentGoes)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto trim = shared::tree::findParameter (fixture.device, "Trim");

    ParameterSlider slider;
    {
        // The inner scope destroys the attachment while the slider lives on.
        ParameterSliderAttachment attachment (slider, fixture.device, "Trim", fixture.service);
        ASSERT_TRUE (slider.getParameter().isValid());
    }

    EXPECT_FALSE (slider.getParameter().isValid());
    trim.setProperty (ids::value, 4.0, nullptr);
    EXPECT_EQ (slider.getValue(), 0.0);
}

TEST (ParameterAttachment, ALabelLetsGoWhenItsProfileLeaves)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto profiles = fixture.state.getChildWithName (ids::Profiles);
    auto profile = profiles.getChildWithName (ids::Profile);
    // Fetched before the profile is removed, so that the test can still change the node
    // afterwards.
    auto name = shared::tree::findChildParameter (profile, "name");

    ParameterLabel label (false);
    ParameterLabelAttachment attachment (label, profile, "name", fixture.service);
    EXPECT_EQ (label.getText(), "STUDIO A");

    // Removes the subtree's own root, not something below it.
    profiles.removeChild (profile, nullptr);

    EXPECT_FALSE (attachment.isBound());
    EXPECT_EQ (label.getText(), "");

    name.setProperty (ids::value, "GONE", nullptr);
    EXPECT_EQ (label.getText(), "");
    EXPECT_EQ (label.getParameterText(), "");
}
