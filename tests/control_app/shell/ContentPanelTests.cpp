/*
 * Checks the main window's content area: where its panels lie at various sizes, how it changes to
 * the set-up view and back, and what binding or clearing a device does to the panels. The fixture
 * builds the panel on a controller that is never started and replaces its command sender with a
 * recorder, so tests can read which device, id and arguments would have gone out. Device data
 * comes from a fixture tree, and clearing is done by binding an invalid tree with a null service.
 * Layout changes are animated, so tests read the animation's destination first and pump messages
 * before they look at real bounds.
 */
#include "control_app/shell/ContentPanel.h"
#include "control_app/shell/DeviceCommandSender.h"
#include "shared/gui/colours/MeterColourIds.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/control_app/FixtureQueries.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    struct SentCommand
    {
        // Comparing two ValueTrees compares the node they refer to, so a test can tell this device
        // from an equal copy.
        juce::ValueTree device;
        int commandId;
        juce::Array<juce::var> arguments;
    };

    /** A content panel on a controller that never starts, its commands recorded instead of sent. */
    struct ContentPanelTest : ::testing::Test
    {
        ContentPanelTest()
        {
            content.sendCommand = [this] (const juce::ValueTree& device, int id, const juce::Array<juce::var>& arguments)
            {
                // The true returned here is what the profile command callback hands back to its
                // caller as success.
                sent.push_back ({ device, id, arguments });
                return true;
            };
        }

        // The members below are built from this one and from each other, so their order matters:
        // the clients need the controller, and the content panel needs both clients and the window
        // state. Destruction runs the other way round.
        maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::ControlClient, "test" } };
        shared::MeterClient meterClient { controller };
        shared::NetworkDeviceClient deviceClient { controller };
        juce::ValueTree windowState { "MainWindow" };
        FixtureDevice fixture = loadFixtureDevice();
        ContentPanel content { deviceClient, controller, meterClient, windowState, nullptr };
        std::vector<SentCommand> sent;
    };

    // A panel's horizontal place and its size. The y is left out and checked through the edges
    // where panels meet.
    struct Span
    {
        int x, width, height;
        bool operator== (const Span& other) const   { return x == other.x && width == other.width && height == other.height; }
    };

    // Lets a failed EXPECT_EQ print the numbers instead of raw bytes.
    std::ostream& operator<< (std::ostream& out, const Span& s)    { return out << "{x " << s.x << ", w " << s.width << ", h " << s.height << "}"; }

    Span spanOf (juce::Rectangle<int> r)        { return { r.getX(), r.getWidth(), r.getHeight() }; }
    Span spanOf (const juce::Component& c)      { return spanOf (c.getBounds()); }
}

TEST_F (ContentPanelTest, LaysOutTheColumnsAndTheTopStripByTheirProportions)
{
    // Left column L = W / 5.8 within 222..263; top T = min (275, H x 0.295 rounded); the groups panel 185 high
    // when 430 or more are left below the monitor panel, else what is left less 245; the master panel
    // max (416, 40 % of the right part) wide. 517 and 1077 are the heights under the control bar of a main
    // window 600 and 1200 high.
    struct Case { int width, height; Span monitor, profiles, groups, master, meters, room; };

    // Traced for 1600 x 840: 1600 / 5.8 = 275 is held at 263, and 840 x 0.295 = 247.8 gives 248.
    // That leaves 592 below, so the groups panel keeps 185 and the profiles panel gets 407. Of the
    // 1337 on the right, 40 % is 534 for the master panel and 803 remain for the meters. At a
    // height of 600 only 423 are left, so groups get 423 - 245 = 178; at 200 the 141 left are less
    // than 245, so groups get 0 and profiles all 141.
    const Case cases[] {
        { 1260, 840,  { 0, 222, 248 }, { 0, 222, 407 }, { 0, 222, 185 }, { 222, 416, 248 }, { 638, 622, 248 }, { 222, 1038, 592 } },
        { 1600, 840,  { 0, 263, 248 }, { 0, 263, 407 }, { 0, 263, 185 }, { 263, 534, 248 }, { 797, 803, 248 }, { 263, 1337, 592 } },
        { 1260, 600,  { 0, 222, 177 }, { 0, 222, 245 }, { 0, 222, 178 }, { 222, 416, 177 }, { 638, 622, 177 }, { 222, 1038, 423 } },
        { 1260, 517,  { 0, 222, 153 }, { 0, 222, 245 }, { 0, 222, 119 }, { 222, 416, 153 }, { 638, 622, 153 }, { 222, 1038, 364 } },
        { 1260, 1077, { 0, 222, 275 }, { 0, 222, 617 }, { 0, 222, 185 }, { 222, 416, 275 }, { 638, 622, 275 }, { 222, 1038, 802 } },
        { 1260, 200,  { 0, 222, 59 },  { 0, 222, 141 }, { 0, 222, 0 },   { 222, 416, 59 },  { 638, 622, 59 },  { 222, 1038, 141 } },
    };

    for (const auto& c : cases)
    {
        // One panel goes through all sizes in turn, so a layout may depend only on the present
        // size and not on the one before.
        content.setSize (c.width, c.height);
        const auto where = juce::String (c.width) + " x " + juce::String (c.height);

        EXPECT_EQ (spanOf (content.getMonitorPanel()), c.monitor) << where;
        EXPECT_EQ (spanOf (content.getProfilesPanel()), c.profiles) << where;
        EXPECT_EQ (spanOf (content.getGroupsPanel()), c.groups) << where;
        EXPECT_EQ (spanOf (content.getMasterPanel()), c.master) << where;
        EXPECT_EQ (spanOf (content.getMeterBridge()), c.meters) << where;
        EXPECT_EQ (spanOf (content.getRoomPanel()), c.room) << where;

        // Stacked without gaps: the monitor panel on top of the profiles panel on top of the groups panel.
        EXPECT_EQ (content.getProfilesPanel().getY(), content.getMonitorPanel().getBottom()) << where;
        // With the profiles panel starting where the monitor panel ends, this pins the bottom of
        // the column to the panel's height.
        EXPECT_EQ (content.getGroupsPanel().getBottom(), c.height) << where;
        EXPECT_EQ (content.getRoomPanel().getY(), c.monitor.height) << where;

        // The set-up panel waits just outside the right edge, as large as the room panel.
        EXPECT_EQ (content.getSetupPanel().getBounds(), content.getRoomPanel().getBounds().withX (c.width)) << where;
    }
}

TEST_F (ContentPanelTest, SetupViewSlidesTheSetupPanelInBesideARoomPanelAsWideAsTheMasterPanel)
{
    EXPECT_TRUE (content.isSetupPanelHidden());
    // The groups panel holds place 6 only while the set-up panel is hidden; in the set-up view
    // that takes 6 and groups moves to 7.
    EXPECT_EQ (content.getGroupsPanel().getExplicitFocusOrder(), 6);

    content.setLayoutMode (ContentPanel::setupLayout);

    auto& animator = content.getAnimator();
    // No size was set, so these are the figures of the panel's initial 1260 x 840: the room panel
    // shrinks to the master panel's 416, and the set-up panel starts at 222 + 416 = 638 and takes
    // the remaining 622.
    EXPECT_EQ (animator.getComponentDestination (&content.getRoomPanel()), juce::Rectangle<int> (222, 248, 416, 592));
    EXPECT_EQ (animator.getComponentDestination (&content.getSetupPanel()), juce::Rectangle<int> (638, 248, 622, 592));
    EXPECT_TRUE (content.getRoomPanel().isSetupMode());
    // Mode, hidden state and focus order change at once, before the animation has moved anything.
    EXPECT_FALSE (content.isSetupPanelHidden());
    EXPECT_EQ (content.getSetupPanel().getExplicitFocusOrder(), 6);
    EXPECT_EQ (content.getGroupsPanel().getExplicitFocusOrder(), 7);

    // The animator runs on a timer, so the panels move only while messages are dispatched.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! animator.isAnimating(); }));
    EXPECT_EQ (content.getRoomPanel().getBounds(), juce::Rectangle<int> (222, 248, 416, 592));
    EXPECT_EQ (content.getSetupPanel().getBounds(), juce::Rectangle<int> (638, 248, 622, 592));

    content.setLayoutMode (ContentPanel::normalLayout);
    // On the way out it aims at the waiting place again: just past the right edge at 1260, and as
    // wide as the full room panel, 1038.
    EXPECT_EQ (animator.getComponentDestination (&content.getSetupPanel()), juce::Rectangle<int> (1260, 248, 1038, 592));
    EXPECT_TRUE (content.isSetupPanelHidden());
    EXPECT_FALSE (content.getRoomPanel().isSetupMode());
    EXPECT_EQ (content.getGroupsPanel().getExplicitFocusOrder(), 6);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! animator.isAnimating(); }));
    EXPECT_EQ (content.getRoomPanel().getBounds(), juce::Rectangle<int> (222, 248, 1038, 592));
}

TEST_F (ContentPanelTest, AResizeWhileTheViewChangesAimsTheAnimationAtTheNewLayout)
{
    content.setLayoutMode (ContentPanel::setupLayout);
    // No messages are pumped between the two calls, so the resize meets an animation that has only
    // just begun.
    content.setSize (1600, 840);

    auto& animator = content.getAnimator();
    // Needed for the checks below to mean anything: for a component that is not animating, the
    // animator answers with its current bounds, so a panel that had jumped to its new place would
    // pass as well.
    ASSERT_TRUE (animator.isAnimating (&content.getRoomPanel()));
    EXPECT_EQ (animator.getComponentDestination (&content.getRoomPanel()), juce::Rectangle<int> (263, 248, 534, 592));
    // The set-up panel begins where the room panel ends, 263 + 534 = 797, and gets 1600 - 797 =
    // 803.
    EXPECT_EQ (animator.getComponentDestination (&content.getSetupPanel()), juce::Rectangle<int> (797, 248, 803, 592));
}

TEST_F (ContentPanelTest, FocusOrderRunsDownTheLeftColumnThenAcrossTheRight)
{
    // The numbers run along the top strip first (monitor, master, meters), then through the
    // profiles panel and the room panel beside it, and reach the groups panel last.
    EXPECT_EQ (content.getMonitorPanel().getExplicitFocusOrder(), 1);
    EXPECT_EQ (content.getMasterPanel().getExplicitFocusOrder(), 2);
    EXPECT_EQ (content.getMeterBridge().getExplicitFocusOrder(), 3);
    EXPECT_EQ (content.getProfilesPanel().getExplicitFocusOrder(), 4);
    EXPECT_EQ (content.getRoomPanel().getExplicitFocusOrder(), 5);
    EXPECT_EQ (content.getGroupsPanel().getExplicitFocusOrder(), 6);
}

TEST_F (ContentPanelTest, BindsEveryPanelInOneStepAndClearsThemAllWithoutDevice)
{
    content.setDevice (fixture.device, fixture.service);

    // The values up to the clearing prove that each panel really held something; without them the
    // zeros afterwards would also pass for panels that were never bound.
    EXPECT_TRUE (content.getMonitorPanel().getRouters().isValid());
    EXPECT_EQ (content.getMasterPanel().getNumHeadphoneSections(), 2);
    EXPECT_GT (content.getMeterBridge().getNumMeters(), 0);
    EXPECT_GT (content.getGroupsPanel().getNumRows(), 0);
    EXPECT_EQ (content.getRoomPanel().getNumOutputButtons(), 16);
    EXPECT_GT (content.getRoomPanel().getNumWaveIndicators(), 0);
    EXPECT_FALSE (content.getProfilesPanel().getTiles().empty());

    content.setDevice ({}, nullptr);

    EXPECT_FALSE (content.getMonitorPanel().getRouters().isValid());
    EXPECT_EQ (content.getMasterPanel().getNumHeadphoneSections(), 0);
    EXPECT_EQ (content.getMeterBridge().getNumMeters(), 0);
    EXPECT_EQ (content.getGroupsPanel().getNumRows(), 0);
    EXPECT_EQ (content.getRoomPanel().getNumOutputButtons(), 0);
    EXPECT_EQ (content.getRoomPanel().getNumWaveIndicators(), 0);
    EXPECT_TRUE (content.getProfilesPanel().getTiles().empty());
}

TEST_F (ContentPanelTest, TheProfilesPanelSendsItsCommandsThroughTheBindingsSender)
{
    content.setDevice (fixture.device, fixture.service);
    // Forgets whatever binding may have sent, so that the count below covers this one command.
    sent.clear();

    content.getProfilesPanel().sendProfileCommand (6, 3);

    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].device, fixture.device);
    EXPECT_EQ (sent[0].commandId, 6);
    // The plain 3 arrives as an array with one element.
    EXPECT_EQ (sent[0].arguments, juce::Array<juce::var> { 3 });
}

TEST_F (ContentPanelTest, EachBindingStartsWithAnEmptyClipboard)
{
    content.setDevice (fixture.device, fixture.service);
    ASSERT_NE (content.getClipboard(), nullptr);
    content.getClipboard()->copyChannel (channelOf (fixture, 1));
    // Shows the clipboard is filled before the second binding; otherwise finding it empty
    // afterwards would prove nothing.
    ASSERT_TRUE (content.getClipboard()->getChannelParameter ("byps").isValid());

    const auto second = loadFixtureDevice();
    content.setDevice (second.device, second.service);

    // Asked for again instead of kept from before, as a new binding may bring a new clipboard
    // object.
    ASSERT_NE (content.getClipboard(), nullptr);
    EXPECT_FALSE (content.getClipboard()->getChannelParameter ("byps").isValid());
}

TEST_F (ContentPanelTest, ProfileCommandsGoToTheBoundDeviceWithTheirArgumentsWrappedOnce)
{
    content.setDevice (fixture.device, fixture.service);
    const auto& send = content.getProfileCommandCallback();

    // The payload is what a panel hands over, the arguments what the sender must receive. An array
    // passes through, a single value becomes an array of one, and a void value becomes an empty
    // array, for which a command is still sent.
    struct Case { int commandId; juce::var payload; juce::Array<juce::var> arguments; };

    const Case cases[] {
        { 4, juce::var (juce::Array<juce::var> { "MY MIX" }), { "MY MIX" } },   // already an array: as it is
        { 2, "NEW ROOM", { "NEW ROOM" } },                                      // one argument
        { 6, 3, { 3 } },
        { 4, juce::var(), {} },                                                 // none
    };

    for (const auto& c : cases)
    {
        sent.clear();
        EXPECT_TRUE (send (c.commandId, c.payload)) << c.commandId;
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_EQ (sent[0].device, fixture.device);
        EXPECT_EQ (sent[0].commandId, c.commandId);
        EXPECT_EQ (sent[0].arguments, c.arguments) << c.commandId;

        // On the wire the payload is the argument array itself, never an array inside one.
        const auto message = DeviceCommandSender::makeMessage (sent[0].device, c.commandId, sent[0].arguments);
        ASSERT_TRUE (message.payload.isArray());
        EXPECT_EQ (*message.payload.getArray(), c.arguments);
    }
}

TEST_F (ContentPanelTest, ProfileCommandsWithoutDeviceOrServerConnectionSendNothing)
{
    // No device: nothing reaches the sender.
    EXPECT_FALSE (content.getProfileCommandCallback() (2, "NEW"));
    // Bound and then cleared, so the callback must not keep hold of the device it had.
    content.setDevice (fixture.device, fixture.service);
    content.setDevice ({}, nullptr);
    EXPECT_FALSE (content.getProfileCommandCallback() (2, "NEW"));
    EXPECT_TRUE (sent.empty());

    // The program's own sender: a device whose server this controller is not connected to hears nothing.
    ContentPanel real (deviceClient, controller, meterClient, windowState, nullptr);
    // This panel keeps its built-in sender. The controller was never started, so it has no
    // connection to the device's server and the answer is false.
    real.setDevice (fixture.device, fixture.service);
    EXPECT_FALSE (real.getProfileCommandCallback() (2, "NEW"));
}

TEST_F (ContentPanelTest, AHighlightedRoomOutputMarksItsMeterInItsGroupsColour)
{
    content.setDevice (fixture.device, fixture.service);
    auto& room = content.getRoomPanel();
    ASSERT_NE (room.onOutputSelected, nullptr);
    auto* meters = content.getMeterBridge().getGroup();
    ASSERT_NE (meters, nullptr);
    // The cases go up to output 16. Outputs count from 1 and meters from 0, so output 16 is meter
    // 15.
    ASSERT_GE (meters->getNumMeters(), 16);

    struct Case { int output, group; juce::uint32 colour; };

    // Each case uses another output, so none can pass on a colour left by an earlier one. Groups 2
    // and 4 share a colour, as do 5 and 9.
    for (const auto c : { Case { 3, 0, 0xff7c63f7 }, Case { 5, 1, 0xff2d82d7 }, Case { 1, 2, 0xff572c7a }, Case { 4, 3, 0xff00a177 },
                          Case { 2, 4, 0xff572c7a }, Case { 16, 5, 0x99d3d3d3 }, Case { 7, 9, 0x99d3d3d3 } })
    {
        room.onOutputSelected (c.output, c.group);
        EXPECT_EQ (meters->getMeter (c.output - 1).findColour (shared::ui::meterLowerZoneColourId), juce::Colour (c.colour))
            << "output " << c.output << ", group " << c.group;
    }
}

TEST_F (ContentPanelTest, BindsTheSetupPanelToTheDevicesStateAndTheBindingsClipboardAndClearsItWithoutDevice)
{
    // Set before binding, because the set-up panel takes the output it shows from the window
    // state.
    windowState.setProperty ("OutputSelected", 3, nullptr);
    content.setDevice (fixture.device, fixture.service);

    // The same speaker panel is used after clearing, so clearing unbinds it and does not replace
    // it.
    auto& speaker = content.getSetupPanel().getSpeakerSetup();
    EXPECT_EQ (speaker.getTrimSlider().getParameter(), parameterOf (outputOf (fixture, 3), "Trim"));
    EXPECT_EQ (speaker.getEqPanel().getOutputIndex(), 3);
    EXPECT_TRUE (content.getSetupPanel().getProfileSetup().getNameLabel().getParameter().isValid());

    // The set-up panel's EQ editor copies into the clipboard the other panels paste from.
    speaker.getEqPanel().copy();
    EXPECT_TRUE (content.getClipboard()->getChannelParameter ("byps").isValid());

    content.setDevice ({}, nullptr);

    EXPECT_FALSE (speaker.getTrimSlider().getParameter().isValid());
    // -1 stands for no output.
    EXPECT_EQ (speaker.getEqPanel().getOutputIndex(), -1);
    EXPECT_FALSE (content.getSetupPanel().getProfileSetup().getNameLabel().getParameter().isValid());
}

TEST_F (ContentPanelTest, TheSetupPanelsEqEditorHasItsShortcutsOnlyWhileTheSetupViewShowsIt)
{
    auto& setup = content.getSetupPanel();
    EXPECT_TRUE (setup.isHidden());
    EXPECT_TRUE (setup.getSpeakerSetup().getEqPanel().areShortcutsSuppressed());

    content.setLayoutMode (ContentPanel::setupLayout);
    // Checked without pumping messages: the shortcuts come and go with the change of mode and do
    // not wait for the slide to finish.
    EXPECT_FALSE (setup.isHidden());
    EXPECT_FALSE (setup.getSpeakerSetup().getEqPanel().areShortcutsSuppressed());

    content.setLayoutMode (ContentPanel::normalLayout);
    EXPECT_TRUE (setup.isHidden());
    EXPECT_TRUE (setup.getSpeakerSetup().getEqPanel().areShortcutsSuppressed());
}
