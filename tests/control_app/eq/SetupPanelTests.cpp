/*
 * Checks that the set-up panel follows two sources: the window state, which names the selected
 * output and speaker group, and the device's value tree, which holds the parameters its controls
 * edit. Tests change one of them or click a button, then read the panel's controls back. Nothing
 * of the device is bound until a test calls bind(), and a selection may be made before or after
 * it. The undo histories sit in a singleton that has to be set up and deleted around each test.
 */
#include "control_app/eq/SetupPanel.h"

#include "control_app/widgets/ParameterNames.h"
#include "control_app/widgets/dsp/EqClipboard.h"
#include "control_app/widgets/dsp/UndoManagerRegistry.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/control_app/ButtonClicks.h"
#include "tests/support/control_app/FixtureQueries.h"

#include <gtest/gtest.h>

using namespace tavra::test;
namespace names = parameterNames;
namespace ids = shared::treeIds;

namespace
{
    /** A set-up panel on the main window's state, bound to the fixture device with its undo histories. */
    class SetupPanelTest : public testing::Test
    {
    protected:
        // Points the undo registry at the device before a test can bind the panel, since edits are
        // recorded there per output. The height of 592 less the 65 of the button row leaves the
        // speaker view the 527 that the layout tests count on.
        SetupPanelTest()
        {
            UndoManagerRegistry::getInstance()->setState (fixture.device);
            panel.setSize (622, 592);
        }

        ~SetupPanelTest() override
        {
            // Runs while the panel and the fixture's trees still exist, as members are destroyed
            // after this body. Without the deletion the singleton would carry this test's
            // histories into the next one.
            UndoManagerRegistry::deleteInstance();
        }

        void bind()                   { panel.setDevice (fixture.state, fixture.service, &clipboard); }
        // Writes the group before the output, so whatever reacts to the new output already finds
        // its group in the window state. A value tree calls its listeners inside setProperty, and
        // only for a value that changed.
        void select (int output, int group = 2)
        {
            windowState.setProperty (SelectedOutputPanel::outputGroupSelectedId, group, nullptr);
            windowState.setProperty (SelectedOutputPanel::outputSelectedId, output, nullptr);
        }

        SpeakerSetup& speaker()       { return panel.getSpeakerSetup(); }

        /** The five controls the coefficient lock takes away. */
        std::vector<juce::Component*> lockedControls()
        {
            return { &speaker().getTrimSlider(), &speaker().getDelaySlider(), &speaker().getCrossoverSlider(),
                     &speaker().getDelayOnButton(), &speaker().getCrossoverOnButton() };
        }

        int countEnabled()
        {
            const auto controls = lockedControls();
            return (int) std::count_if (controls.begin(), controls.end(), [] (auto* c) { return c->isEnabled(); });
        }

        // Members are built in this order and destroyed in reverse: the look-and-feel outlives the
        // scope that makes it the default, and the panel, declared last, goes before the state,
        // commands and routes it refers to.
        shared::ui::TeskDarkLookAndFeel lookAndFeel;
        ScopedDefaultLookAndFeel scopedLookAndFeel { lookAndFeel };
        FixtureDevice fixture = loadFixtureDevice();
        juce::ValueTree windowState { "MainWindow" };
        juce::ApplicationCommandManager commands;
        std::map<juce::CommandID, juce::ApplicationCommandTarget*> routes;
        EqClipboard clipboard;
        // Records which target each command is routed to; a null target takes the route away, so
        // the map holds only routes in force.
        SetupPanel panel { windowState, { &commands, [this] (juce::CommandID id, juce::ApplicationCommandTarget* target)
                                          {
                                              if (target == nullptr)
                                                  routes.erase (id);
                                              else
                                                  routes[id] = target;
                                          } } };
    };
}

TEST_F (SetupPanelTest, TheSelectedOutputOfTheWindowStateDrivesEveryBinding)
{
    bind();

    // Nothing is selected yet: nothing is bound.
    EXPECT_FALSE (speaker().getTrimSlider().getParameter().isValid());
    EXPECT_EQ (speaker().getEqPanel().getOutputIndex(), -1);

    // Two outputs in turn show that the bindings move with the selection; one alone would also
    // pass if the first binding stuck. Parameters are compared as value trees, which are equal
    // only when they refer to the same node, so the same parameter of another output fails.
    for (const auto output : { 3, 5 })
    {
        select (output, 3);

        EXPECT_EQ (speaker().getTrimSlider().getParameter(), parameterOf (outputOf (fixture, output), names::trim)) << output;
        EXPECT_EQ (speaker().getDelaySlider().getParameter(), parameterOf (outputOf (fixture, output), names::delay)) << output;
        EXPECT_EQ (speaker().getDelayOnButton().getParameter(), parameterOf (outputOf (fixture, output), names::delayOn)) << output;
        EXPECT_EQ (speaker().getCrossoverSlider().getParameter(), parameterOf (channelOf (fixture, output), names::crossover)) << output;
        EXPECT_EQ (speaker().getCrossoverOnButton().getParameter(), parameterOf (channelOf (fixture, output), names::crossoverOn)) << output;
        EXPECT_EQ (speaker().getEqPanel().getOutputIndex(), output);
    }

    // The speaker group colours the SPEAKER SETUP button and the view's accent.
    EXPECT_EQ (panel.getSpeakerSetupButton().findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff00a177));
    EXPECT_EQ (speaker().findColour (shared::ui::accentColourId), juce::Colour (0xff00a177));

    windowState.setProperty (SelectedOutputPanel::outputGroupSelectedId, 9, nullptr);
    EXPECT_EQ (panel.getSpeakerSetupButton().findColour (juce::TextButton::buttonOnColourId), juce::Colour (0x99d3d3d3));
}

TEST_F (SetupPanelTest, AParameterTheNewOutputLacksLeavesItsControlUnboundRatherThanOnThePreviousOutput)
{
    select (3);
    bind();
    ASSERT_TRUE (speaker().getTrimSlider().getParameter().isValid());

    // Output 0, the master, has a delay but no trim, no delay switch and no room-correction channel.
    select (0);

    EXPECT_FALSE (speaker().getTrimSlider().getParameter().isValid());
    EXPECT_FALSE (speaker().getDelayOnButton().getParameter().isValid());
    EXPECT_FALSE (speaker().getCrossoverSlider().getParameter().isValid());
    // The delay that output 0 does have must be bound, which tells a real change to the master
    // from a panel that merely dropped everything.
    EXPECT_EQ (speaker().getDelaySlider().getParameter(), parameterOf (outputOf (fixture, 0), names::delay));
}

TEST_F (SetupPanelTest, CalibratedCoefficientsLockTheFiveControlsUntilTheUserUnlocksThem)
{
    setValue (channelOf (fixture, 3), names::coefficientMode, 1);
    select (3);
    bind();

    auto& lock = speaker().getLockButton();
    EXPECT_TRUE (lock.isVisible());
    EXPECT_TRUE (lock.getToggleState());
    EXPECT_EQ (lock.getButtonText(), "LOCKED");
    EXPECT_EQ (countEnabled(), 0);

    clickWith (lock);
    EXPECT_EQ (lock.getButtonText(), "UNLOCKED");
    EXPECT_FALSE (speaker().isLocked());
    EXPECT_EQ (countEnabled(), 5);

    // The device's next report sets the lock again.
    setValue (channelOf (fixture, 3), names::coefficientMode, 0);
    // A value tree reports only changes, so the mode passes through 0: writing 1 over a mode that
    // still reads 1 would reach no listener, and the lock would stay open.
    setValue (channelOf (fixture, 3), names::coefficientMode, 1);
    EXPECT_TRUE (speaker().isLocked());
    EXPECT_EQ (countEnabled(), 0);

    setValue (channelOf (fixture, 3), names::coefficientMode, 0);
    EXPECT_FALSE (lock.isVisible());
    EXPECT_EQ (lock.getButtonText(), "UNLOCKED");
    EXPECT_EQ (countEnabled(), 5);

    // A locked output's lock does not follow the selection to an output without calibrated coefficients.
    setValue (channelOf (fixture, 3), names::coefficientMode, 1);
    select (0);
    EXPECT_FALSE (lock.isVisible());
    // Output 0 has no trim or crossover to bind, yet all five controls count as enabled: being
    // unbound does not disable a control.
    EXPECT_EQ (countEnabled(), 5);
}

TEST_F (SetupPanelTest, AChannelWithoutCrossoverHidesItAndCentresTrimAndDelay)
{
    // A value tree is a handle on shared data, so the removal changes the fixture device itself;
    // done before bind(), it is what the panel first sees of channel 4.
    auto channel = channelOf (fixture, 4);
    channel.removeChild (parameterOf (channel, names::crossover), nullptr);
    bind();

    struct Case { int output; bool crossover; int trimX, delayX; };
    // With 98 + 20 from knob to knob, trim at 144 puts the delay at 262. Without the crossover
    // both move by 49 + 19 = 68, to 212 and 330.
    const Case cases[] {
        // 622 x 527 below the header: knobs 98 wide, 20 apart; without crossover the pair moves 98 / 2 + 19 right.
        { 3, true,  144, 262 },
        { 4, false, 212, 330 },
    };

    for (const auto& c : cases)
    {
        select (c.output);

        EXPECT_EQ (speaker().hasCrossover(), c.crossover) << c.output;
        EXPECT_EQ (speaker().getCrossoverSlider().isVisible(), c.crossover) << c.output;
        EXPECT_EQ (speaker().getCrossoverLabel().isVisible(), c.crossover) << c.output;
        EXPECT_EQ (speaker().getCrossoverOnButton().isVisible(), c.crossover) << c.output;
        EXPECT_EQ (speaker().getTrimSlider().getBounds(), juce::Rectangle<int> (c.trimX, 423, 98, 98)) << c.output;
        EXPECT_EQ (speaker().getDelaySlider().getBounds(), juce::Rectangle<int> (c.delayX, 423, 98, 98)) << c.output;
        // The switch hangs on the knob's lower right corner: it starts 98 - 25 + 15 = 88 from the
        // knob's left edge, so it sticks out by 15, and it ends 13 above the knob's bottom. For
        // output 3 that is x 350, y 483.
        EXPECT_EQ (speaker().getDelayOnButton().getBounds(), juce::Rectangle<int> (c.delayX + 98 - 25 + 15, 423 + 98 - 25 - 13, 25, 25)) << c.output;
    }
}

TEST_F (SetupPanelTest, LaysOutTheEqEditorAboveTheControlStripAndTheLockAtItsRightEnd)
{
    setValue (channelOf (fixture, 3), names::coefficientMode, 1);
    select (3);
    bind();

    struct Case { int width, height; juce::Rectangle<int> eq, trim, delay, crossover, lock, openWindow; };
    // At 1200 x 600 the strip is 120 high, since 30 % would be 180, which leaves 480 for the
    // editor. The gap is 708 / 11 = 64, so three knobs and two gaps take 422 and start at (1200 -
    // 422) / 2 = 389. The lock is 120 - 30 = 90 wide and ends 15 from the right edge. At 622 x 200
    // the strip falls to 60 and the gap is held at 20.
    const Case cases[] {
        // strip min (120, 30 % of the height); knob gap (width - 492) / 11 within 20..80; the lock 21 % of the
        // width up to 120, less 30, in the middle 22 % of the strip's usable height.
        { 622, 527,  { 0, 0, 622, 407 },  { 144, 423, 98, 98 }, { 262, 423, 98, 98 }, { 380, 423, 98, 98 },
                     { 517, 455, 90, 24 }, { 584, 78, 25, 25 } },
        { 1200, 600, { 0, 0, 1200, 480 }, { 389, 496, 98, 98 }, { 551, 496, 98, 98 }, { 713, 496, 98, 98 },
                     { 1095, 528, 90, 24 }, { 1162, 78, 25, 25 } },
        { 622, 200,  { 0, 0, 622, 140 },  { 226, 153, 43, 43 }, { 289, 153, 43, 43 }, { 352, 153, 43, 43 },
                     { 517, 164, 90, 12 }, { 584, 78, 25, 25 } },
    };

    for (const auto& c : cases)
    {
        speaker().setSize (c.width, c.height);
        const auto where = juce::String (c.width) + " x " + juce::String (c.height);

        EXPECT_EQ (speaker().getEqPanel().getBounds(), c.eq) << where;
        EXPECT_EQ (speaker().getTrimSlider().getBounds(), c.trim) << where;
        EXPECT_EQ (speaker().getDelaySlider().getBounds(), c.delay) << where;
        EXPECT_EQ (speaker().getCrossoverSlider().getBounds(), c.crossover) << where;
        EXPECT_EQ (speaker().getLockButton().getBounds(), c.lock) << where;
        EXPECT_EQ (speaker().getOpenWindowButton().getBounds(), c.openWindow) << where;
        // Setting both heights to 0 leaves the label's own height out of the comparison; its x,
        // its width and its top edge above the knob still count.
        EXPECT_EQ (speaker().getTrimLabel().getBounds().withHeight (0), c.trim.withY (c.trim.getY() - SliderLabel::offsetAbove).withHeight (0)) << where;
    }
}

TEST_F (SetupPanelTest, KnobEditsGoThroughTheSelectedOutputsOwnUndoHistory)
{
    select (3);
    bind();

    auto& trim = speaker().getTrimSlider();
    trim.setValue (-6.0, juce::sendNotificationSync);

    EXPECT_DOUBLE_EQ ((double) valueOf (outputOf (fixture, 3), names::trim), -6.0);
    EXPECT_TRUE (UndoManagerRegistry::getUndoManager (3)->canUndo());
    EXPECT_FALSE (UndoManagerRegistry::getUndoManager (5)->canUndo());

    // The EQ editor's undo takes the trim back: one history per output.
    speaker().getEqPanel().undo();
    EXPECT_DOUBLE_EQ ((double) valueOf (outputOf (fixture, 3), names::trim), 0.0);
    // The undo changes the tree and the slider follows it back; a slider that only wrote to the
    // tree would still show -6.
    EXPECT_DOUBLE_EQ (trim.getValue(), 0.0);
}

TEST_F (SetupPanelTest, WhileHiddenTheEqEditorGivesUpItsShortcuts)
{
    select (3);
    bind();
    EXPECT_FALSE (speaker().getEqPanel().areShortcutsSuppressed());

    // Hiding twice and showing once must bring the shortcuts back, so the state has to act as a
    // plain flag and not as a count of hides.
    for (const auto hidden : { true, true, false, true, false })
    {
        panel.setHidden (hidden);
        EXPECT_EQ (panel.isHidden(), hidden);
        EXPECT_EQ (speaker().getEqPanel().areShortcutsSuppressed(), hidden);
    }
}

TEST_F (SetupPanelTest, TheEqEditorsCommandsAreRoutedThroughTheWindowItIsIn)
{
    EXPECT_EQ (routes.size(), 2u);

    for (const auto& [id, target] : routes)
        EXPECT_EQ (target, &speaker().getEqPanel()) << id;
}

TEST_F (SetupPanelTest, ADeviceThatGoesLeavesNothingBound)
{
    setValue (channelOf (fixture, 3), names::coefficientMode, 1);
    select (3);
    bind();
    ASSERT_TRUE (speaker().isLocked());
    ASSERT_TRUE (panel.getProfileSetup().getNameLabel().getParameter().isValid());

    // An invalid tree with a null service and clipboard stands for no device. Both views have to
    // let go, or their controls would still hold parameters of a device that is gone.
    panel.setDevice ({}, nullptr, nullptr);

    for (auto* slider : { &speaker().getTrimSlider(), &speaker().getDelaySlider(), &speaker().getCrossoverSlider() })
        EXPECT_FALSE (slider->getParameter().isValid()) << slider->getTitle();

    EXPECT_FALSE (speaker().getDelayOnButton().getParameter().isValid());
    EXPECT_FALSE (speaker().getCrossoverOnButton().getParameter().isValid());
    EXPECT_FALSE (speaker().getLockButton().isVisible());
    EXPECT_EQ (speaker().getEqPanel().getOutputIndex(), -1);
    EXPECT_FALSE (panel.getProfileSetup().getNameLabel().getParameter().isValid());

    // A later selection binds nothing of the device that is gone.
    select (5);
    EXPECT_FALSE (speaker().getTrimSlider().getParameter().isValid());
    EXPECT_EQ (speaker().getEqPanel().getOutputIndex(), -1);

    // Binding again brings the selection back.
    bind();
    // Output 5 comes from the window state, where it was written while no device was bound.
    EXPECT_EQ (speaker().getTrimSlider().getParameter(), parameterOf (outputOf (fixture, 5), names::trim));
}

TEST_F (SetupPanelTest, TheButtonsSwitchBetweenTheTwoViewsAndTheOpenButtonAsksForTheEqWindow)
{
    EXPECT_TRUE (panel.getSpeakerSetupButton().getToggleState());
    EXPECT_TRUE (speaker().isVisible());
    EXPECT_FALSE (panel.getProfileSetup().isVisible());
    EXPECT_EQ (panel.getSpeakerSetupButton().getBounds(), juce::Rectangle<int> (0, 0, 122, 65));
    EXPECT_EQ (panel.getProfileSetupButton().getBounds(), juce::Rectangle<int> (122, 0, 122, 65));
    EXPECT_EQ (speaker().getBounds(), juce::Rectangle<int> (0, 65, 622, 527));

    clickWith (panel.getProfileSetupButton());
    EXPECT_FALSE (panel.getSpeakerSetupButton().getToggleState());
    EXPECT_TRUE (panel.getProfileSetupButton().getToggleState());
    EXPECT_FALSE (speaker().isVisible());
    EXPECT_TRUE (panel.getProfileSetup().isVisible());

    clickWith (panel.getSpeakerSetupButton());
    EXPECT_TRUE (speaker().isVisible());
    EXPECT_FALSE (panel.getProfileSetup().isVisible());

    int opened = 0;
    // The button in the speaker view reaches the panel's owner through this callback, and one
    // click must call it once.
    panel.onOpenEqWindow = [&opened] { ++opened; };
    clickWith (speaker().getOpenWindowButton());
    EXPECT_EQ (opened, 1);
}

TEST_F (SetupPanelTest, ProfileSetupFollowsTheCurrentProfileAndShowsATrimOnlyWhereTheDeviceKeepsOne)
{
    const auto profiles = fixture.state.getChildWithName (ids::Profiles);
    const auto nameOf = [&profiles] (int index) { return valueOf (profiles.getChildWithProperty (ids::index, index), names::profileName).toString(); };
    auto& profile = panel.getProfileSetup();
    bind();

    EXPECT_EQ (profile.getNameLabel().getText(), nameOf (0));
    EXPECT_FALSE (profile.getTrimSlider().isVisible());
    EXPECT_FALSE (profile.getTrimLabel().isVisible());

    setValue (profiles, names::currentProfile, 2);
    EXPECT_EQ (profile.getNameLabel().getText(), nameOf (2));
    // Guards the check above: with equal names it would pass even if the label never followed the
    // current profile.
    EXPECT_NE (nameOf (2), nameOf (0));

    // A device that keeps a speaker-profile trim below "Profiles".
    juce::ValueTree trim { ids::param };
    trim.setProperty (ids::name, names::trim, nullptr);
    trim.setProperty (ids::value, -2.0, nullptr);
    trim.setProperty (ids::key, parameterOf (outputOf (fixture, 3), names::trim)[ids::key], nullptr);
    // Appended to the live tree and followed by a second bind(), so the checks hold for a device
    // that has the trim when it is bound.
    fixture.state.getChildWithName (ids::Profiles).appendChild (trim, nullptr);
    bind();

    EXPECT_TRUE (profile.getTrimSlider().isVisible());
    EXPECT_TRUE (profile.getTrimLabel().isVisible());
    EXPECT_EQ (profile.getTrimSlider().getParameter(), trim);
    EXPECT_DOUBLE_EQ (profile.getTrimSlider().getValue(), -2.0);
}
