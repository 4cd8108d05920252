/*
 * Checks the EQ window on its own and under the WindowManager. The first group builds an EqWindow
 * directly and looks at its panel, its menu and the band commands that it passes on. The second
 * group opens and closes it through the manager, and follows how the chosen output is kept in the
 * window's state tree, falls back to the main window's output and survives the loss of the device.
 * Each test works on a freshly loaded fixture device, and the manager tests redirect the settings
 * folder before the manager is made.
 */
#include "control_app/shell/ApplicationCommandIds.h"
#include "control_app/shell/EqWindow.h"
#include "control_app/shell/WindowManager.h"
#include "control_app/widgets/dsp/UndoManagerRegistry.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/control_app/FixtureQueries.h"
#include "tests/support/models/ProfileTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
namespace ids = ApplicationCommandIds;

namespace
{
    struct MenuItem
    {
        int commandId;
        bool enabled;

        bool operator== (const MenuItem& other) const   { return commandId == other.commandId && enabled == other.enabled; }
    };

    // The menu is built anew on each call, so the result shows which commands are enabled at that
    // moment; an earlier result does not follow later changes.
    std::vector<MenuItem> navigationItems (EqWindow& window)
    {
        std::vector<MenuItem> items;
        auto menu = window.getMenuModel().getMenuForIndex (2, "Navigation");

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back ({ it.getItem().itemID, it.getItem().isEnabled });

        return items;
    }

    struct EqWindowTest : ::testing::Test
    {
        // The registry is a single shared instance, so it is dropped here to keep undo history
        // from reaching the next test.
        ~EqWindowTest() override   { UndoManagerRegistry::deleteInstance(); }

        shared::ui::TeskDarkLookAndFeel lookAndFeel;
        // Declared after the look and feel that it makes the default, so the default is restored
        // before that object is destroyed.
        ScopedDefaultLookAndFeel scoped { lookAndFeel };
        FixtureDevice fixture = loadFixtureDevice();
        juce::ApplicationCommandManager commands;
    };
}

TEST_F (EqWindowTest, ShowsTheEqPanelWithCurveLabelsItsOwnMenuBarAndAnOutputSelector)
{
    int closed = 0;
    // A ValueTree is a shared handle, so what the window writes to its state can be read here
    // through the same variable.
    juce::ValueTree state ("EqWindow");
    EqWindow window (state, &commands, [&] { ++closed; });

    EXPECT_EQ (window.getName(), "EQ");
    // The panel is wrapped in a group component, so the window's content is the group and the
    // panel is one level further down.
    auto* group = dynamic_cast<GroupComponentWithContent*> (window.getContentComponent());
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (group->getName(), "EqWinGroupPanel");
    EXPECT_EQ (group->getContent(), &window.getPanel());

    auto& panel = window.getPanel();
    ASSERT_NE (panel.getMenuBarComponent(), nullptr);
    EXPECT_EQ (panel.getMenuBarComponent()->getModel(), &window.getMenuModel());
    EXPECT_TRUE (panel.getOutputCombo().isEnabled());
    EXPECT_EQ (panel.getCopyButton().getParentComponent(), nullptr) << "no copy, paste or reset in the window";
    EXPECT_NE (commands.getCommandForID (ids::nextEqBand), nullptr) << "the window makes its commands known";

    window.setDevice (fixture.state, outputOf (fixture, 0), 3, fixture.service);
    EXPECT_EQ ((int) state["OutputSelected"], 3);
    EXPECT_EQ ((int) state["OutputGroupSelected"], 2);

    // The synchronous notification runs the change handler before the call returns, so the state
    // can be checked on the next line.
    panel.getOutputCombo().setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ ((int) state["OutputSelected"], 5);
    // The group follows from the output: output 3 lies in group 2, output 5 in group 1.
    EXPECT_EQ ((int) state["OutputGroupSelected"], 1);
    EXPECT_EQ (closed, 0);
}

TEST_F (EqWindowTest, NavigationMenuHoldsTheBandStepsGreyedInCoefficientMode)
{
    EqWindow window (juce::ValueTree ("EqWindow"), &commands, {});
    // The menu asks the command manager whether an item is enabled, and the manager asks its first
    // target; without this the window would not be the one to answer.
    commands.setFirstCommandTarget (&window);
    window.setDevice (fixture.state, outputOf (fixture, 0), 3, fixture.service);

    EXPECT_EQ (navigationItems (window), (std::vector<MenuItem> { { ids::nextEqBand, true }, { ids::previousEqBand, true } }));

    auto file = window.getMenuModel().getMenuForIndex (0, "File");
    for (juce::PopupMenu::MenuItemIterator it (file); it.next();)
        EXPECT_NE (it.getItem().itemID, ids::nextEqBand);

    // Channel 3 is the output given to setDevice above, so its mode is the one that greys the band
    // steps.
    setValue (channelOf (fixture, 3), "coefMd", 1);
    EXPECT_EQ (navigationItems (window), (std::vector<MenuItem> { { ids::nextEqBand, false }, { ids::previousEqBand, false } }));

    // The command manager belongs to the fixture and outlives the window, so it must not keep a
    // pointer to it.
    commands.setFirstCommandTarget (nullptr);
}

TEST_F (EqWindowTest, BandCommandsReachThePanelThroughTheWindow)
{
    EqWindow window (juce::ValueTree ("EqWindow"), &commands, {});
    window.setDevice (fixture.state, outputOf (fixture, 0), 3, fixture.service);
    auto& panel = window.getPanel();
    // Band 17 is selected at the start and is the last one, so the next step wraps round to 0 and
    // the previous step leads back to 17.
    ASSERT_EQ (panel.getSelectedBandIndex(), 17);

    juce::Array<juce::CommandID> all;
    window.getAllCommands (all);
    EXPECT_TRUE (all.contains (ids::nextEqBand));
    EXPECT_TRUE (all.contains (ids::previousEqBand));

    EXPECT_TRUE (window.perform (juce::ApplicationCommandTarget::InvocationInfo (ids::nextEqBand)));
    EXPECT_EQ (panel.getSelectedBandIndex(), 0);
    EXPECT_TRUE (window.perform (juce::ApplicationCommandTarget::InvocationInfo (ids::previousEqBand)));
    EXPECT_EQ (panel.getSelectedBandIndex(), 17);
}

//==============================================================================
namespace
{
    /** The window manager with a state file of its own and the quit request recorded. */
    struct EqWindowOfTheWindowManager : EqWindowTest
    {
        EqWindowOfTheWindowManager()
        {
            // Made in the constructor body, after the members, so that XDG_CONFIG_HOME already
            // points to the temporary folder and the user's real settings are left alone.
            windows = std::make_unique<WindowManager> ("TAVRA Control", deviceClient, controller, meterClient, commands);
            windows->requestQuit = [this] { ++quitRequests; };
        }

        // The manager uses the clients, the controller and the commands, so it goes first, while
        // they still exist.
        ~EqWindowOfTheWindowManager() override   { windows.reset(); }

        EqWindow* open()
        {
            // The window is looked up after the request, so a refused opening shows as a null
            // pointer.
            windows->openWindow (WindowManager::eqWindowId);
            return dynamic_cast<EqWindow*> (windows->getOpenWindow (WindowManager::eqWindowId));
        }

        juce::ValueTree eqState() const   { return windows->getWindowState (WindowManager::eqWindowId); }

        TemporaryFolder folder;
        // Takes its value from folder and so has to be declared after it.
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };

        // Never started: nothing here goes over the network.
        maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::ControlClient, "test" } };
        shared::MeterClient meterClient { controller };
        shared::NetworkDeviceClient deviceClient { controller };
        int quitRequests = 0;
        std::unique_ptr<WindowManager> windows;
    };
}

TEST_F (EqWindowOfTheWindowManager, OpensOnlyWithADeviceAndThenOnOutputThreeByDefault)
{
    EXPECT_EQ (open(), nullptr) << "no device bound";

    windows->setDevice (fixture.device, fixture.service);

    // The main window's room panel may have chosen an output already; without one the window takes 3.
    windows->getWindowState (WindowManager::mainWindowId).removeProperty ("OutputSelected", nullptr);
    auto* window = open();
    ASSERT_NE (window, nullptr);

    auto& panel = window->getPanel();
    EXPECT_EQ (panel.getOutputIndex(), 3);
    // Comparing the parameter behind the mute button shows that the panel is really bound to
    // output 3 and does not just display its number.
    EXPECT_EQ (panel.getMuteButton().getParameter(), parameterOf (outputOf (fixture, 3), "Mute"));
    EXPECT_EQ ((int) eqState()["OutputSelected"], 3);
    EXPECT_TRUE ((bool) eqState()["windowOpen"]);
}

TEST_F (EqWindowOfTheWindowManager, OpensOnTheSavedOutputElseTheMainWindowsOutput)
{
    windows->setDevice (fixture.device, fixture.service);
    // The EQ window has no output of its own saved yet, so it takes this one.
    windows->getWindowState (WindowManager::mainWindowId).setProperty ("OutputSelected", 5, nullptr);

    auto* window = open();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getPanel().getOutputIndex(), 5);

    window->getPanel().setOutput (7);
    // Losing the device closes the window but keeps its saved output and the fact that it was
    // open, unlike a close by the user.
    windows->setDevice ({}, nullptr);
    ASSERT_EQ (windows->getOpenWindow (WindowManager::eqWindowId), nullptr) << "the device went";
    EXPECT_EQ ((int) eqState()["OutputSelected"], 7);

    windows->setDevice (fixture.device, fixture.service);
    window = dynamic_cast<EqWindow*> (windows->getOpenWindow (WindowManager::eqWindowId));
    ASSERT_NE (window, nullptr) << "a window left open opens again with the device";
    // The main window still has output 5, so 7 shows that the window's own saved output comes
    // first.
    EXPECT_EQ (window->getPanel().getOutputIndex(), 7);
}

TEST_F (EqWindowOfTheWindowManager, ClosingForgetsTheWindowsOutput)
{
    windows->setDevice (fixture.device, fixture.service);
    windows->getWindowState (WindowManager::mainWindowId).setProperty ("OutputSelected", 5, nullptr);
    auto* window = open();
    ASSERT_NE (window, nullptr);
    window->getPanel().setOutput (7);
    // Makes sure that the group was stored, so that its absence after closing means something.
    ASSERT_EQ ((int) eqState()["OutputGroupSelected"], 1);

    // A close by the user removes the saved output, so the next opening falls back from 7 to the
    // main window's 5.
    window->closeButtonPressed();

    EXPECT_EQ (windows->getOpenWindow (WindowManager::eqWindowId), nullptr);
    EXPECT_FALSE (eqState().hasProperty ("OutputSelected"));
    EXPECT_FALSE (eqState().hasProperty ("OutputGroupSelected"));
    EXPECT_FALSE ((bool) eqState()["windowOpen"]);
    EXPECT_EQ (quitRequests, 0) << "the main window is still open";

    window = open();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getPanel().getOutputIndex(), 5) << "back to the main window's output";
}

TEST_F (EqWindowOfTheWindowManager, AnOpenWindowFollowsADeviceThatReplacedTheBoundOne)
{
    windows->setDevice (fixture.device, fixture.service);
    auto* window = open();
    ASSERT_NE (window, nullptr);
    ASSERT_NE (window->getPanel().getOutputModel(), nullptr);

    // A second load of the same fixture has equal values, so only the tree that a parameter
    // belongs to can tell the two devices apart.
    auto other = loadFixtureDevice();
    windows->setDevice (other.device, other.service);

    // The same window object must stay and be bound again, not be closed and replaced by a new
    // one.
    ASSERT_EQ (windows->getOpenWindow (WindowManager::eqWindowId), window);
    auto* model = window->getPanel().getOutputModel();
    ASSERT_NE (model, nullptr);
    EXPECT_TRUE (model->getParameterNode ("Trim").isAChildOf (other.device)) << "still bound to the replaced device";
}
