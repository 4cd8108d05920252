/*
 * Checks the mixer window on its own and as the window manager opens it: binding to the fixture
 * device, its commands, and above all its width. The width is two fixed sections of 770 px
 * together plus 338 px for each channel slot, and the window frame is added on top for the
 * constrainer's maximum. Hiding or showing channel groups changes the number of slots, which moves
 * the maximum and may animate the window to a new width. Tests on width therefore compare values
 * before and after the animation and the window's timer have run out. The last group of tests goes
 * through the window manager, which makes, places and closes the window as the device comes and
 * goes.
 */
#include "control_app/shell/ApplicationCommandIds.h"
#include "control_app/shell/MixerWindow.h"
#include "control_app/shell/WindowManager.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/control_app/ButtonClicks.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/control_app/FixtureQueries.h"
#include "tests/support/control_app/MeterTestSupport.h"
#include "tests/support/models/ProfileTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
namespace ids = ApplicationCommandIds;
using Group = MonitoringComponent::Group;

namespace
{
    /** A first opening shows as many whole slots as fit its display with a twentieth of it to spare, and not
        one slot more: the master section beside them has no gap to fill.
    */
    void expectWholeSlotsWithRoomToSpare (MixerWindow& window, juce::Rectangle<int> area)
    {
        // Widths without the frame. A display 1920 px wide with no frame spares 96 px and leaves
        // 1824: three slots make 770 + 3 * 338 = 1784 and fit, a fourth would need 2122.
        constexpr int sections = 770, slot = 338;
        const auto frame = window.getFrame().getLeftAndRight();
        const auto spare = area.getWidth() / 20;
        EXPECT_EQ ((window.getWidth() - sections) % slot, 0) << window.getWidth();
        // The sections are the floor: on a display too narrow even for them, the window may still
        // be 770 px wide.
        EXPECT_LE (window.getWidth() + frame, juce::jmax (sections, area.getWidth() - spare)) << area.toString();
        // Only a window that shows fewer slots than the mixer has must prove that another slot
        // would not fit. One that already shows them all has nothing to add.
        if (window.getWidth() < window.getMixerComponent().getRequiredWidth())
        {
            EXPECT_GT (window.getWidth() + slot + frame, area.getWidth() - spare) << "as many strips as fit";
        }

        EXPECT_EQ (window.getMixerComponent().getMaster().getWidth(), 385);
    }

    // Common ground for all mixer window tests. The members are built in this order and destroyed
    // in reverse, so the look and feel exists before it becomes the default, and the command
    // manager and the meter client outlive a window made in a test body or in a derived fixture.
    struct MixerWindowTest : ::testing::Test
    {
        // Hands the window its three sources: the strips from the mixer and the inputs, the master
        // panels and the volume knob from the outputs, and the mono and polarity buttons from the
        // master input. A window opened too narrow for any strip gets its first real width here,
        // because only now is the number of slots known.
        void bind (MixerWindow& window)
        {
            const auto state = fixture.state;
            window.setMixer (state.getChildWithName ("Mixer"), state.getChildWithName ("Inputs"), fixture.service);
            window.setOutputs (outputsOf (fixture), fixture.service);
            window.setMasterInput (roomCorrectionOf (fixture).getChildWithName ("MasterInput"), fixture.service);
        }

        shared::ui::TeskDarkLookAndFeel lookAndFeel;
        ScopedDefaultLookAndFeel scoped { lookAndFeel };
        FixtureDevice fixture = loadFixtureDevice();
        OfflineMeterClient meterClient;
        juce::ApplicationCommandManager commands;
    };

    /** A bound mixer window of its own, with its width animations run to their end. */
    struct MixerWindowWidth : MixerWindowTest
    {
        // The body runs after the window member has been built. It leaves the window at 1108 px,
        // room for exactly one slot, so that the strips have to scroll while more than one slot is
        // visible.
        MixerWindowWidth()
        {
            bind (window);
            window.setBounds (0, 40, 770 + 338, 800);
        }

        void click (Group group)
        {
            clickWith (window.getMixerComponent().getMonitoring().getVisibilityButton (group));
        }

        /** The window's animation to its end, then its timer's ticks until it has let go. */
        void settle()
        {
            // The assertion leaves only this function, not the test that called it; the test goes
            // on and its own checks then run on an unsettled window.
            ASSERT_TRUE (pumpMessagesUntil ([this] { return ! window.getAnimator().isAnimating(); }, 3000));

            // The ticks are called by hand instead of waiting for the timer. Three at most, so a
            // timer that never stops shows up as a failed check in the test and not as an endless
            // loop.
            for (int tick = 0; tick < 3 && window.isTimerRunning(); ++tick)
                window.timerCallback();
        }

        // The constrainer's limit counts the frame, whereas getWidth() does not. That is why the
        // tests add frame() to one and not to the other.
        int maximumWidth()   { return window.getConstrainer()->getMaximumWidth(); }
        int frame()          { return window.getFrame().getLeftAndRight(); }

        // Declared in the derived fixture so that it is destroyed before the command manager and
        // the meter client it was given.
        MixerWindow window { juce::ValueTree ("MixerWindow"), {}, commands, meterClient.client };
    };
}

TEST_F (MixerWindowTest, ShowsTheBoundMixerBelowItsOwnMenuBar)
{
    MixerWindow window (juce::ValueTree ("MixerWindow"), {}, commands, meterClient.client);

    EXPECT_EQ (window.getName(), "MIXER");
    EXPECT_EQ (window.getContentComponent(), &window.getMixerComponent());
    EXPECT_EQ (window.getMixerComponent().getMenuBar().getModel(), &window.getMenuModel());
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_TRUE (window.isResizable());
    EXPECT_GE (window.getConstrainer()->getMinimumWidth(), 770);
    EXPECT_NE (commands.getCommandForID (ids::toggleChannelInputControls), nullptr) << "the window makes its command known";

    // Everything above holds for a window without any data; what follows needs the device's trees.
    // The fixture has 12 slots and 3 output panels.
    bind (window);
    EXPECT_EQ (window.getMixerComponent().getChannelStrips().getNumSlots(), 12);
    EXPECT_EQ (window.getMixerComponent().getMaster().getNumPanels(), 3);
    EXPECT_EQ (window.getMixerComponent().getMonitoring().getVolumeKnob().getParameter(), parameterOf (outputOf (fixture, 0), "Vol"));
    EXPECT_EQ (window.getMixerComponent().getMonitoring().getMonoButton().getParameter(),
               parameterOf (roomCorrectionOf (fixture).getChildWithName ("MasterInput"), "mono"));
}

TEST_F (MixerWindowTest, AWindowLeftTooNarrowForAnyStripOpensAsWideAsTheStripsNeedOnItsDisplayAndAWiderOneKeepsItsPlace)
{
    // 770 + 12 * 338 = 4826 px, the width at which no strip has to scroll.
    const auto needed = 770 + 12 * 338;
    struct Case { int saved; bool widens; };

    // 770 px is the sections alone, with no room for a strip, so it counts as too narrow. 1446 px
    // is 770 + 2 * 338, shows two slots and is left as it was saved.
    for (const auto c : { Case { 770, true }, Case { 1446, false } })
    {
        juce::ValueTree state ("MixerWindow", { { "windowX", 20 }, { "windowY", 40 }, { "windowWidth", c.saved }, { "windowHeight", 800 } });
        MixerWindow window (state, {}, commands, meterClient.client);
        // The saved width is taken over as it is; the widening must come from binding, not from
        // the constructor.
        ASSERT_EQ (window.getWidth(), c.saved);

        bind (window);
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getBounds());
        ASSERT_NE (display, nullptr);
        const auto area = display->userArea;
        if (c.widens)
            expectWholeSlotsWithRoomToSpare (window, area);
        else
            EXPECT_EQ (window.getWidth(), c.saved);

        // The left edge moves only if the widened window would otherwise pass the right edge. On
        // an area from 0 to 780 the window stays 770 px wide, so x becomes min (20, 780 - 770) =
        // 10; on wide displays it stays at 20. It never goes left of the area.
        EXPECT_EQ (window.getX(), c.widens ? juce::jmax (area.getX(), juce::jmin (20, area.getRight() - window.getWidth())) : 20)
            << "moved left only to show what the display holds";
        EXPECT_LE (window.getRight(), area.getRight()) << c.saved;
        EXPECT_GT (window.getMixerComponent().getViewport().getWidth(), 0) << c.saved;
        // The maximum is that of all 12 slots whatever the display can show, so the user can still
        // drag the window wider.
        EXPECT_EQ (window.getConstrainer()->getMaximumWidth(), needed + window.getFrame().getLeftAndRight());
    }
}

TEST_F (MixerWindowTest, TheNavigationMenuHoldsCommandSevenWhoseCtrlFiveTogglesTheInputControls)
{
    MixerWindow window (juce::ValueTree ("MixerWindow"), {}, commands, meterClient.client);
    bind (window);

    auto menu = window.getMenuModel().getMenuForIndex (2, "Navigation");
    bool found = false;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        found = found || it.getItem().itemID == ids::toggleChannelInputControls;

    EXPECT_TRUE (found);
    // Compares with a menu model that no window has extended, so the check holds however many
    // items the File menu has.
    EXPECT_EQ (window.getMenuModel().getMenuForIndex (0, "File").getNumItems(),
               [] { TavraMenuBarModel plain; return plain.getMenuForIndex (0, "File").getNumItems(); }()) << "only Navigation gets it";

    const juce::KeyPress ctrlFive ('5', juce::ModifierKeys::ctrlModifier, 0);
    EXPECT_TRUE (commands.getKeyMappings()->containsMapping (ids::toggleChannelInputControls, ctrlFive));

    // The key reaches the window, which hands the command to the mixer.
    commands.setFirstCommandTarget (&window);
    auto& strips = window.getMixerComponent().getChannelStrips();
    EXPECT_FALSE (strips.areInputControlsShown());
    // The key press starts from the mixer component, but the command goes to the first command
    // target, the window set above. A true result means that a target took it.
    EXPECT_TRUE (commands.getKeyMappings()->keyPressed (ctrlFive, &window.getMixerComponent()));
    EXPECT_TRUE (strips.areInputControlsShown());
    EXPECT_TRUE (commands.getKeyMappings()->keyPressed (ctrlFive, &window.getMixerComponent()));
    EXPECT_FALSE (strips.areInputControlsShown());
    // The command manager belongs to the fixture and outlives this local window. It keeps a plain
    // pointer to its first target, so the pointer has to be cleared before the window goes.
    commands.setFirstCommandTarget (nullptr);
}

// Follows the maximum width in both directions. When the window has to shrink, the maximum waits
// until the new width is reached; when it may grow, the maximum rises first, since the window
// could not grow past the old one.
TEST_F (MixerWindowWidth, HidingGroupsNarrowsTheWindowToTheVisibleSlotsAndItsMaximumFollowsOnceItGotThere)
{
    // While the strips scroll and still will, only the maximum changes.
    click (Group::optical);
    // Only the mic group is left, with one slot: 770 + 338 = 1108, which is the width the fixture
    // gave the window. There is nothing to animate, and the new maximum can be set at once.
    click (Group::daw);
    EXPECT_FALSE (window.getAnimator().isAnimating());
    EXPECT_EQ (maximumWidth(), 770 + 338 + frame());
    EXPECT_EQ (window.getWidth(), 770 + 338);

    // Every group hidden: the window goes to the two sections; the maximum waits for the animation.
    click (Group::mic);
    EXPECT_TRUE (window.getAnimator().isAnimating());
    EXPECT_EQ (maximumWidth(), 770 + 338 + frame()) << "not yet";
    EXPECT_TRUE (window.isTimerRunning());
    // Before this the window is on its way from 1108 to 770 px and its timer is running. The timer
    // must have stopped afterwards, or it would keep ticking with nothing left to do.
    settle();
    EXPECT_EQ (window.getWidth(), 770);
    EXPECT_EQ (maximumWidth(), 770 + frame());
    EXPECT_FALSE (window.isTimerRunning());

    // Showing one again raises the maximum at once and widens the window.
    click (Group::mic);
    EXPECT_EQ (maximumWidth(), 770 + 338 + frame());
    settle();
    EXPECT_EQ (window.getWidth(), 770 + 338);
    // The requested width is kept with the frame included, unlike getWidth() on the line before.
    EXPECT_EQ (window.getLastRequestedWidth(), 770 + 338 + frame());
}

TEST_F (MixerWindowWidth, AWindowTooNarrowForAnyStripWidensWhenAGroupIsHiddenOrShown)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getBounds());
    ASSERT_NE (display, nullptr);
    auto& mixer = window.getMixerComponent();

    // The same group twice: the first click hides it, the second shows it again. Each pass starts
    // from 770 px, where no strip is visible, so both directions must widen the window.
    for (const auto group : { Group::optical, Group::optical })
    {
        window.setBounds (0, 40, 770, 800);
        ASSERT_EQ (mixer.getViewport().getWidth(), 0);

        click (group);
        EXPECT_TRUE (window.getAnimator().isAnimating());
        settle();
        // The window stands at x = 0, so the display's right edge is also the greatest width it
        // can take there.
        EXPECT_EQ (window.getWidth(), juce::jmin (mixer.getRequiredWidth(), display->totalArea.getRight()));
        EXPECT_GT (mixer.getViewport().getWidth(), 0);
    }
}

TEST_F (MixerWindowWidth, AShrinkThatOutlastsItsTimerLowersTheMaximumOnATickAfterTheAnimation)
{
    click (Group::optical);
    click (Group::daw);
    click (Group::mic);
    ASSERT_TRUE (window.getAnimator().isAnimating());

    // A tick in the middle of the animation must neither lower the maximum nor give up; it sets
    // the next, shorter wait. Only a tick that finds the animation finished may lower the maximum.
    window.timerCallback();
    EXPECT_TRUE (window.isTimerRunning()) << "still animating: another tick";
    EXPECT_EQ (window.getTimerInterval(), MixerWindow::settleTickMs);
    EXPECT_EQ (maximumWidth(), 770 + 338 + frame());

    settle();
    EXPECT_EQ (maximumWidth(), 770 + frame());
}

TEST_F (MixerWindowWidth, AGrowingWindowStopsAtTheRightEdgeOfItsDisplayButGetsItsWholeMaximum)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getBounds());
    ASSERT_NE (display, nullptr);
    const auto right = display->totalArea.getRight();
    // Leaves 900 px between the window's left edge and the display's right edge. The 770 + 2 * 338
    // = 1446 px asked for below do not fit, so the window grows until it touches the edge.
    window.setBounds (right - 900, 40, 770, 800);

    window.setContentWidth (770 + 2 * 338, true);
    settle();
    EXPECT_EQ (window.getRight(), right);
    // The maximum is not cut down to the display: it stays at the full 1446 px plus the frame.
    EXPECT_EQ (maximumWidth(), 770 + 2 * 338 + frame());
}

TEST_F (MixerWindowWidth, WithoutAFrameToReportTheWidthRuleUsesNone)
{
    // Off the desktop there is no peer to ask; the window must still take its width.
    window.removeFromDesktop();
    EXPECT_EQ (window.getFrame().getLeftAndRight(), 0);

    window.setContentWidth (1000, false);
    // With a frame of 0 the requested width and the maximum are both the bare content width.
    EXPECT_EQ (window.getLastRequestedWidth(), 1000);
    EXPECT_EQ (maximumWidth(), 1000);
}

//==============================================================================
namespace
{
    // Builds a real window manager over an unstarted controller, with a configuration folder of
    // its own. The folder has to come before the environment variable that names it, and the
    // controller before the device client that uses it.
    struct MixerWindowOfTheWindowManager : MixerWindowTest
    {
        MixerWindowOfTheWindowManager()
        {
            windows = std::make_unique<WindowManager> ("TAVRA Control", deviceClient, controller, meterClient.client, commands);
            windows->requestQuit = [] {};
        }

        // The window manager goes first, while the clients, the controller and the command manager
        // it was built with still exist.
        ~MixerWindowOfTheWindowManager() override   { windows.reset(); }

        // Looks the window up afresh on each call and gives null when it is not open. Tests call
        // it again after anything that may have closed the window, because an earlier pointer is
        // then dangling.
        MixerWindow* mixerWindow() const   { return dynamic_cast<MixerWindow*> (windows->getOpenWindow (WindowManager::mixerWindowId)); }

        TemporaryFolder folder;
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::ControlClient, "test" } };
        shared::NetworkDeviceClient deviceClient { controller };
        std::unique_ptr<WindowManager> windows;
    };
}

TEST_F (MixerWindowOfTheWindowManager, CommandTwoOpensItBoundToTheDeviceAndTheDevicesLossClosesIt)
{
    windows->setDevice (fixture.device, fixture.service);
    EXPECT_TRUE (windows->perform (juce::ApplicationCommandTarget::InvocationInfo (ids::showMixerWindow)));

    auto* window = mixerWindow();
    ASSERT_NE (window, nullptr);
    auto& mixer = window->getMixerComponent();
    EXPECT_EQ (mixer.getChannelStrips().getNumMixes(), 3);
    EXPECT_EQ (mixer.getChannelStrips().getSelectedMix(), 0);
    EXPECT_EQ (mixer.getMaster().getNumPanels(), 3);
    EXPECT_EQ (mixer.getMonitoring().getMuteButton().getParameter(), parameterOf (outputOf (fixture, 0), "Mute"));
    EXPECT_EQ (mixer.getMonitoring().getPolarityButton().getParameter(),
               parameterOf (roomCorrectionOf (fixture).getChildWithName ("MasterInput"), "plrty"));

    // Losing the device closes the window but leaves windowOpen set in its state. That flag is
    // what brings the window back when the next device arrives, without another command.
    windows->setDevice ({}, nullptr);
    EXPECT_EQ (mixerWindow(), nullptr);
    EXPECT_TRUE ((bool) windows->getWindowState (WindowManager::mixerWindowId)["windowOpen"]) << "reopens with the next device";

    windows->setDevice (fixture.device, fixture.service);
    ASSERT_NE (mixerWindow(), nullptr);
    EXPECT_EQ (mixerWindow()->getMixerComponent().getMaster().getNumPanels(), 3);
}

TEST_F (MixerWindowOfTheWindowManager, AFirstOpeningIsPlacedWhereTheWholeWindowFitsOnItsDisplay)
{
    windows->setDevice (fixture.device, fixture.service);
    windows->openWindow (WindowManager::mixerWindowId);
    auto* window = mixerWindow();
    ASSERT_NE (window, nullptr);

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getBounds());
    ASSERT_NE (display, nullptr);
    const auto area = display->userArea;
    const auto needed = 770 + 12 * 338;
    EXPECT_EQ (window->getMixerComponent().getRequiredWidth(), needed);
    expectWholeSlotsWithRoomToSpare (*window, area);
    EXPECT_GE (window->getX(), area.getX());
    EXPECT_LE (window->getRight(), area.getRight());
    EXPECT_GT (window->getMixerComponent().getViewport().getWidth(), 0) << "strips to see";
    EXPECT_EQ (window->getConstrainer()->getMaximumWidth(), needed + window->getFrame().getLeftAndRight());

    // Where the user put it, it stays: the next opening keeps its place.
    const auto placed = window->getBounds().withX (area.getX() + 10).withWidth (900);
    window->setBounds (placed);
    window->closeButtonPressed();
    windows->openWindow (WindowManager::mixerWindowId);
    // The first window was closed above, so the new one has to be looked up; window no longer
    // points to anything.
    ASSERT_NE (mixerWindow(), nullptr);
    EXPECT_EQ (mixerWindow()->getX(), placed.getX());
    EXPECT_EQ (mixerWindow()->getWidth(), placed.getWidth());
}

TEST_F (MixerWindowOfTheWindowManager, AFocusWindowValueOfOneOpensItAndADeviceWithoutAMixerNever)
{
    windows->setDevice (fixture.device, fixture.service);
    ASSERT_EQ (mixerWindow(), nullptr);

    // The device itself can ask for the window: writing 1 to this value opens it without any
    // command.
    setValue (fixture.state.getChildWithName ("ApplicationSync"), "curFocusWindow", 1);
    EXPECT_NE (mixerWindow(), nullptr);
    mixerWindow()->closeButtonPressed();
    ASSERT_EQ (mixerWindow(), nullptr);

    auto noMixer = loadFixtureDevice();
    // With no Mixer child in the state there is nothing to bind, so even a direct request to open
    // must leave the window closed.
    noMixer.state.removeChild (noMixer.state.getChildWithName ("Mixer"), nullptr);
    windows->setDevice (noMixer.device, noMixer.service);
    windows->openWindow (WindowManager::mixerWindowId);
    EXPECT_EQ (mixerWindow(), nullptr);
}
