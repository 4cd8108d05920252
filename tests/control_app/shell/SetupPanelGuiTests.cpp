// The set-up panel in the main window the window manager opens: its EQ editor's commands and the EQ window.

#include "control_app/shell/ApplicationCommandIds.h"
#include "control_app/shell/EqWindow.h"
#include "control_app/shell/MainWindow.h"
#include "control_app/shell/WindowManager.h"
#include "tests/control_app/shell/OfflineShellTest.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/control_app/ButtonClicks.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/models/ProfileTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    /** The window manager with a state file of its own and nothing sent over the network, bound to the fixture. */
    struct SetupPanelWindowTest : OfflineShellTest
    {
        SetupPanelWindowTest()
        {
            windows.requestQuit = [] {};
            windows.sendCommand = [] (const juce::ValueTree&, int, const juce::var&) { return true; };
            windows.setDevice (fixture.device, fixture.service);
        }

        UI::MainWindow* mainWindow()
        {
            return dynamic_cast<UI::MainWindow*> (windows.getOpenWindow (WindowManager::mainWindowId));
        }

        WindowManager windows { "TAVRA Control", deviceClient, controller, meterClient, commands };
    };
}

TEST_F (SetupPanelWindowTest, TheOpenButtonOpensTheEqWindowOnTheOutputTheSetupPanelShows)
{
    auto* main = mainWindow();
    ASSERT_NE (main, nullptr);
    auto& setup = main->getMainContent().getContentPanel().getSetupPanel();

    windows.getWindowState (WindowManager::mainWindowId).setProperty ("OutputSelected", 5, nullptr);
    ASSERT_EQ (setup.getSpeakerSetup().getEqPanel().getOutputIndex(), 5);
    ASSERT_EQ (windows.getOpenWindow (WindowManager::eqWindowId), nullptr);

    clickWith (setup.getSpeakerSetup().getOpenWindowButton());

    auto* eqWindow = dynamic_cast<EqWindow*> (windows.getOpenWindow (WindowManager::eqWindowId));
    ASSERT_NE (eqWindow, nullptr);
    EXPECT_EQ (eqWindow->getPanel().getOutputIndex(), 5);
}

TEST_F (SetupPanelWindowTest, TheMainWindowRoutesTheBandStepsToTheSetupPanelsEqEditor)
{
    auto* main = mainWindow();
    ASSERT_NE (main, nullptr);
    auto& eqPanel = main->getMainContent().getContentPanel().getSetupPanel().getSpeakerSetup().getEqPanel();

    windows.getWindowState (WindowManager::mainWindowId).setProperty ("OutputSelected", 3, nullptr);
    const auto first = eqPanel.getSelectedBandIndex();

    // The steps follow the bands along the curve, not their indexes: one step and back.
    EXPECT_TRUE (main->perform (juce::ApplicationCommandTarget::InvocationInfo (ApplicationCommandIds::nextEqBand)));
    EXPECT_NE (eqPanel.getSelectedBandIndex(), first);
    EXPECT_TRUE (main->perform (juce::ApplicationCommandTarget::InvocationInfo (ApplicationCommandIds::previousEqBand)));
    EXPECT_EQ (eqPanel.getSelectedBandIndex(), first);
}
