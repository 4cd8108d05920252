/*
 * Opens real windows on the desktop and checks how they restore, limit and save their bounds,
 * follow their saved state, wrap their content and pass on commands. A test prepares a state tree,
 * opens a window on it through the fixture and compares the window with the tree, or the reverse.
 * The tree is shared between both, so what the window writes is visible to the test. The expected
 * sizes are computed from the usable area of the main display, so they fit whatever screen the
 * tests run on. A command manager in the fixture outlives the windows, and tests that give it a
 * target withdraw it at the end.
 */
#include "control_app/shell/TeskWindow.h"

#include "control_app/shell/ApplicationCommandIds.h"
#include "control_app/shell/TeskWindowContent.h"
#include "control_app/shell/WindowPlacement.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "shared/gui/TeskLookAndFeelRenderCache.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // These must match the property names that the window reads and writes, as the tests use them
    // in both directions.
    const juce::Identifier windowX ("windowX"), windowY ("windowY"), windowWidth ("windowWidth"),
                           windowHeight ("windowHeight"), windowOpen ("windowOpen");

    // Leaves the open flag unset, so a test that finds it true knows that the window set it.
    juce::ValueTree savedState (int x, int y, int w, int h)
    {
        return juce::ValueTree ("MeteringWindow").setProperty (windowX, x, nullptr).setProperty (windowY, y, nullptr)
                                                 .setProperty (windowWidth, w, nullptr).setProperty (windowHeight, h, nullptr);
    }

    // Without a display this is an empty rectangle, and the comparisons based on it then fail
    // instead of reading a missing value.
    juce::Rectangle<int> mainDisplayArea()
    {
        return UI::WindowPlacement::getMainDesktopUsableArea().value_or (juce::Rectangle<int>());
    }

    /** A target that owns some commands and records what it performed: a panel, or the window manager. */
    struct RecordingTarget : juce::ApplicationCommandTarget
    {
        explicit RecordingTarget (juce::Array<juce::CommandID> ownCommands) : commands (std::move (ownCommands)) {}

        // Null ends the chain here, so a command that this target does not own is not passed any
        // further.
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& c) override { c.addArray (commands); }
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override { info.setInfo (juce::String (id), {}, "Test", 0); }
        bool perform (const InvocationInfo& info) override { performed.push_back (info.commandID); return true; }

        juce::Array<juce::CommandID> commands;
        std::vector<juce::CommandID> performed;
    };

    struct TeskWindowOnScreen : testing::Test
    {
        std::unique_ptr<UI::TeskWindow> open (juce::ValueTree state, int minimumWidth = 400, int minimumHeight = 300,
                                              std::function<void()> onClose = {})
        {
            // Copies of a ValueTree refer to the same node, so passing the state by value still
            // lets the caller see the window's changes.
            return std::make_unique<UI::TeskWindow> ("Metering", minimumWidth, minimumHeight, state, std::move (onClose), &commands);
        }

        shared::ui::TeskDarkLookAndFeel dark;
        // Declared after the look-and-feel it puts in force and so destroyed before it. The
        // windows are locals of the tests and are gone earlier still.
        tavra::test::ScopedDefaultLookAndFeel inForce { dark };
        juce::ApplicationCommandManager commands;
    };
}

TEST_F (TeskWindowOnScreen, OpensVisibleAndMarkedOpenWhereItWasSaved)
{
    auto state = savedState (200, 150, 900, 600);
    auto window = open (state);

    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE ((bool) state[windowOpen]);
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (200, 150, 900, 600));
}

TEST_F (TeskWindowOnScreen, ComesBackCentredWhenSavedBeyondTheDisplay)
{
    // The case needs a position beyond the right edge, so a display reaching 3000 stops the test
    // instead of letting it check something else.
    ASSERT_LT (mainDisplayArea().getRight(), 3000);
    auto window = open (savedState (3000, 150, 900, 600));

    // Only the position is given up; the saved size is kept.
    EXPECT_EQ (window->getBounds(), mainDisplayArea().withSizeKeepingCentre (900, 600));
}

TEST_F (TeskWindowOnScreen, OpensAt1024By720WithoutSavedBounds)
{
    auto window = open (juce::ValueTree ("MeteringWindow"));
    // The default size gives way on small displays so that 80 pixels stay free: a usable width of
    // 1920 gives 1024, while one of 1024 gives 944.
    EXPECT_EQ (window->getBounds().getWidth(), juce::jmin (1024, mainDisplayArea().getWidth() - 80));
    EXPECT_EQ (window->getBounds().getHeight(), juce::jmin (720, mainDisplayArea().getHeight() - 80));
}

TEST_F (TeskWindowOnScreen, SavesItsBoundsWhenItIsDeleted)
{
    auto state = savedState (200, 150, 900, 600);
    auto window = open (state);
    window->setBounds (250, 160, 1000, 650);
    // Deleting the window is what writes the bounds, so the state can be read only after this.
    window.reset();

    EXPECT_EQ (juce::Rectangle<int> (state[windowX], state[windowY], state[windowWidth], state[windowHeight]),
               juce::Rectangle<int> (250, 160, 1000, 650));
}

TEST_F (TeskWindowOnScreen, ShrinksItsMinimumToFitTheDisplay)
{
    const auto area = mainDisplayArea();
    // Asks for a minimum that cannot fit: with a usable width of 1920 it is 2420, and it is cut to
    // 1920 - 80 = 1840. The height of 300 fits and stays as it is.
    auto window = open (savedState (10, 10, 900, 600), area.getWidth() + 500, 300);

    EXPECT_EQ (window->getConstrainer()->getMinimumWidth(), area.getWidth() - 80);
    EXPECT_EQ (window->getConstrainer()->getMinimumHeight(), 300);
}

TEST_F (TeskWindowOnScreen, TakesANewMinimumAndIsNeverMadeLargerThanTheMainDisplay)
{
    const auto area = mainDisplayArea();
    auto window = open (savedState (10, 10, 900, 600));
    window->setMinimumContentSize (500, 400);

    EXPECT_EQ (window->getConstrainer()->getMinimumWidth(), 500);
    EXPECT_EQ (window->getConstrainer()->getMinimumHeight(), 400);
    // The maximum is the whole usable area, without the 80 pixels that are kept free when a
    // minimum is cut or a default size chosen.
    EXPECT_EQ (window->getConstrainer()->getMaximumWidth(), area.getWidth());
    EXPECT_EQ (window->getConstrainer()->getMaximumHeight(), area.getHeight());
}

TEST_F (TeskWindowOnScreen, NeverOpensSmallerThanItsMinimumWhateverTheStateSays)
{
    // Neither a zero nor a negative saved size is taken over; each is raised to its minimum.
    auto window = open (savedState (10, 10, 0, -5), 400, 300);
    EXPECT_EQ (window->getWidth(), 400);
    EXPECT_EQ (window->getHeight(), 300);
}

TEST_F (TeskWindowOnScreen, MarksItselfClosedBeforeTheCloseCallbackRunsAndStaysUndeleted)
{
    auto state = savedState (200, 150, 900, 600);
    std::vector<bool> openWhenCalled;
    // Reads the flag at the moment of the call, so the list shows both that the callback ran
    // exactly once and that the flag was already cleared.
    auto window = open (state, 400, 300, [&] { openWhenCalled.push_back ((bool) state[windowOpen]); });

    window->closeButtonPressed();

    EXPECT_EQ (openWhenCalled, std::vector<bool> { false });
    EXPECT_FALSE ((bool) state[windowOpen]);
    // Closing only marks the state and calls back; deleting the window is left to its owner.
    EXPECT_TRUE (window->isOnDesktop());
}

TEST_F (TeskWindowOnScreen, FollowsItsStateNodeWhenTheManagerListensButNotItsOwnWrites)
{
    auto state = savedState (200, 150, 900, 600);
    auto window = open (state);
    // The window does not react to outside changes until it is added as a listener, which is done
    // from outside.
    state.addListener (window.get());

    state.setProperty (windowX, 300, nullptr);
    state.setProperty (windowWidth, 700, nullptr);
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (300, 150, 700, 600));

    window->setBounds (100, 100, 800, 500);
    window->setStateProperty (windowX, 400);   // the window's own write does not move it
    EXPECT_EQ (window->getX(), 100);

    // The state outlives the window, so a listener left in place would be a pointer to a deleted
    // object.
    state.removeListener (window.get());
}

TEST_F (TeskWindowOnScreen, ShowsContentBelowAHeaderNamedAfterTheWindowOrAlone)
{
    auto window = open (savedState (200, 150, 900, 600));

    auto first = std::make_unique<juce::Component>();
    // Becomes null when the component is deleted, which lets the test see later that the window
    // owned its first content and deleted it on replacement.
    juce::Component::SafePointer<juce::Component> firstContent (first.get());
    window->setContentComponent (std::move (first), true);

    auto* wrapper = dynamic_cast<TeskWindowContent*> (window->getContentComponent());
    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (wrapper->getHeaderLabel().getText(), "Metering");
    EXPECT_EQ (wrapper->getContent(), firstContent.getComponent());
    EXPECT_EQ (wrapper->getBounds().getWidth(), 900);   // the content takes the window's size, not the reverse

    auto second = std::make_unique<juce::Component>();
    // The plain pointer has to be taken before ownership moves to the window.
    auto* secondContent = second.get();
    window->setContentComponent (std::move (second), false);

    // Without a header the component itself is the content, with no wrapper around it.
    EXPECT_EQ (window->getContentComponent(), secondContent);
    EXPECT_EQ (firstContent.getComponent(), nullptr);
    EXPECT_EQ (window->getBounds().getWidth(), 900);
}

TEST_F (TeskWindowOnScreen, RoutesPanelCommandsToTheirPanelsAndTheRestToTheWindowManager)
{
    RecordingTarget eqPanel ({ ApplicationCommandIds::nextEqBand, ApplicationCommandIds::previousEqBand });
    RecordingTarget windowManager (juce::Array<juce::CommandID> { ApplicationCommandIds::showMeteringWindow });
    auto window = open (savedState (200, 150, 900, 600));

    // The panel is neither registered with the manager nor linked into the chain. The window
    // answers for these two commands and hands them on, so the assignment comes before the window
    // is registered below.
    window->setCommandTarget (ApplicationCommandIds::nextEqBand, &eqPanel);
    window->setCommandTarget (ApplicationCommandIds::previousEqBand, &eqPanel);
    // Puts the window manager behind the window, so commands that no panel has been assigned reach
    // it.
    window->setNextCommandTarget (&windowManager);
    commands.registerAllCommandsForTarget (window.get());
    commands.registerAllCommandsForTarget (&windowManager);
    commands.setFirstCommandTarget (window.get());

    // False asks for the call to be made synchronously, so the recorded lists can be compared
    // straight away.
    EXPECT_TRUE (commands.invokeDirectly (ApplicationCommandIds::previousEqBand, false));
    EXPECT_TRUE (commands.invokeDirectly (ApplicationCommandIds::showMeteringWindow, false));

    EXPECT_EQ (eqPanel.performed, std::vector<juce::CommandID> { ApplicationCommandIds::previousEqBand });
    EXPECT_EQ (windowManager.performed, std::vector<juce::CommandID> { ApplicationCommandIds::showMeteringWindow });
    EXPECT_EQ (window->getCommandManager(), &commands);

    // The manager belongs to the fixture and outlives the window, so its pointer must not remain.
    commands.setFirstCommandTarget (nullptr);
}

TEST_F (TeskWindowOnScreen, PerformsACommandWhoseShortcutReachesTheWindowAndIgnoresOtherKeys)
{
    struct MixerCommand : RecordingTarget
    {
        MixerCommand() : RecordingTarget (juce::Array<juce::CommandID> { ApplicationCommandIds::showMixerWindow }) {}

        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            RecordingTarget::getCommandInfo (id, info);
            info.addDefaultKeypress ('x', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);
        }
    } windowManager;

    auto window = open (savedState (200, 150, 900, 600));
    window->setNextCommandTarget (&windowManager);
    // Registering also enters the default key press into the manager's key mappings; without it
    // the key would lead to no command.
    commands.registerAllCommandsForTarget (&windowManager);
    commands.setFirstCommandTarget (window.get());
    ASSERT_NE (window->getPeer(), nullptr);

    // As the platform delivers a key: to the window's peer, with no component focused inside.
    window->getPeer()->handleKeyPress (juce::KeyPress ('y', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (windowManager.performed.empty());

    window->getPeer()->handleKeyPress (juce::KeyPress ('x', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0));
    // Polls the message loop, so the test does not depend on whether the command runs at once or
    // through a posted message.
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return ! windowManager.performed.empty(); }, 2000));
    // The exact list also rules out a late command from the first key and a second run of this
    // one.
    EXPECT_EQ (windowManager.performed, std::vector<juce::CommandID> { ApplicationCommandIds::showMixerWindow });

    commands.setFirstCommandTarget (nullptr);
}

TEST_F (TeskWindowOnScreen, GivesANewSchemeTheScaleOfTheDisplayTheWindowIsOn)
{
    shared::ui::TeskLightLookAndFeel light;
    // Starts at a scale of its own, so on a display with a different one the check passes only if
    // the window hands over its value.
    light.setRenderScale (2.0f);
    auto window = open (savedState (200, 150, 900, 600));

    juce::LookAndFeel::setDefaultLookAndFeel (&light);   // as the scheme toggle does

    EXPECT_FLOAT_EQ (light.getRenderCache().getScale(), window->getScalingWatcher().getCurrentScale());
    // The light scheme is local, so the fixture's scheme is put back before it is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&dark);
}

TEST_F (TeskWindowOnScreen, TakesItsBackgroundFromTheLookAndFeelAndOffersAllTitleBarButtons)
{
    auto window = open (savedState (200, 150, 900, 600));

    EXPECT_EQ (window->getBackgroundColour(), dark.findColour (juce::ResizableWindow::backgroundColourId));
    // Masking with the flag leaves just that bit, so other style flags do not affect the
    // comparison.
    EXPECT_EQ (window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasCloseButton, juce::ComponentPeer::windowHasCloseButton);
    EXPECT_EQ (window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMaximiseButton, juce::ComponentPeer::windowHasMaximiseButton);
    EXPECT_TRUE (window->isResizable());
    EXPECT_TRUE (window->isUsingNativeTitleBar());
}
