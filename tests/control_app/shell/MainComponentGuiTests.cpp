/*
 * Runs the route from WindowManager through the main window to the panels, with a fixture device
 * handed to setDevice. The fixture sends what the accessibility announcer would say into a list,
 * and the tests compare that list with what they changed. An empty tree and a null service stand
 * for the loss of the device. Tests that look for later speech clear the list after binding,
 * because binding itself is announced.
 */
#include "control_app/shell/WindowManager.h"
#include "control_app/widgets/AccessibilityModelAnnouncer.h"
#include "tests/control_app/shell/OfflineShellTest.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/control_app/FixtureQueries.h"
#include "tests/support/models/ProfileTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    /** The program's own path to its main component: the window manager opens the main window, and its
        device report reaches the panels. State file of its own; the controller never starts.
    */
    struct MainWindowPathTest : OfflineShellTest
    {
        // The sink is in place before the window manager exists, so speech during the opening of
        // the window is caught too. The empty requestQuit keeps a quit request from reaching the
        // test program.
        MainWindowPathTest()
        {
            AccessibilityModelAnnouncer::getInstance().sink = [this] (const juce::String& text) { heard.add (text); };
            windows = std::make_unique<WindowManager> ("TAVRA Control", deviceClient, controller, meterClient, commands);
            windows->requestQuit = [] {};
        }

        ~MainWindowPathTest() override
        {
            // The windows go first, while the sink and its list still exist. The sink must then be
            // cleared, because the announcer is shared and outlives this fixture, whose address
            // the lambda holds.
            windows.reset();
            AccessibilityModelAnnouncer::getInstance().sink = nullptr;
        }

        UI::MainWindow& mainWindow()
        {
            // Fails in debug builds if the main window is not open. The reference is good only
            // while that window stays open.
            auto* main = dynamic_cast<UI::MainWindow*> (windows->getOpenWindow (WindowManager::mainWindowId));
            jassert (main != nullptr);
            return *main;
        }

        juce::StringArray heard;
        std::unique_ptr<WindowManager> windows;
    };
}

TEST_F (MainWindowPathTest, TheWindowManagersDeviceReportBindsTheMainComponentsPanelsAndTheirLossClearsThem)
{
    auto& main = mainWindow().getMainContent();
    auto& content = main.getContentPanel();

    // The menu bar is the window's own, above the main component.
    ASSERT_NE (mainWindow().getMenuBarComponent(), nullptr);
    EXPECT_EQ (mainWindow().getMenuBarComponent()->getHeight(), UI::MainWindow::menuBarHeight);
    EXPECT_EQ (main.getY(), mainWindow().getMenuBarComponent()->getBottom());

    windows->setDevice (fixture.device, fixture.service);

    EXPECT_TRUE (main.isDeviceBound());
    EXPECT_TRUE (main.getControlBar().getMixerButton().isVisible());
    EXPECT_TRUE (content.getMonitorPanel().getRouters().isValid());
    EXPECT_EQ (content.getMasterPanel().getNumHeadphoneSections(), 2);
    EXPECT_GT (content.getMeterBridge().getNumMeters(), 0);
    EXPECT_GT (content.getGroupsPanel().getNumRows(), 0);
    EXPECT_EQ (content.getRoomPanel().getNumOutputButtons(), 16);
    ASSERT_FALSE (heard.isEmpty());
    EXPECT_EQ (heard[0], "TAVRA has been connected");

    windows->setDevice ({}, nullptr);

    EXPECT_FALSE (main.isDeviceBound());
    EXPECT_FALSE (main.getControlBar().getMixerButton().isVisible());
    EXPECT_EQ (content.getMeterBridge().getNumMeters(), 0);
    EXPECT_EQ (content.getGroupsPanel().getNumRows(), 0);
    EXPECT_EQ (content.getRoomPanel().getNumOutputButtons(), 0);
}

TEST_F (MainWindowPathTest, TheMasterPanelsControlsSpeakTheirOwnChangesWhileTheyHaveTheScreenReaderFocus)
{
    windows->setDevice (fixture.device, fixture.service);
    auto& master = mainWindow().getMainContent().getContentPanel().getMasterPanel();
    const auto output = outputOf (fixture, 0);
    // Drops the connection announcement, so the exact comparisons below see just the changes made
    // here.
    heard.clear();

    auto* volume = master.getVolumeSlider().getAccessibilityHandler();
    ASSERT_NE (volume, nullptr);
    volume->grabFocus();
    ASSERT_TRUE (volume->hasFocus (true));

    // The slider holds the focus and speaks for itself, so nothing may reach the sink, or the
    // value would be said twice.
    setValue (output, "Vol", -20.0);
    EXPECT_TRUE (heard.isEmpty());

    // A change by another client to a control without the focus is said.
    setValue (output, "Mute", true);
    EXPECT_EQ (heard, (juce::StringArray { "On, Mute, button" }));

    volume->giveAwayFocus();
    // The same kind of change is now heard, since the focus is gone. The list keeps growing, so
    // the mute line is still its first entry.
    setValue (output, "Vol", -30.0);
    EXPECT_EQ (heard, (juce::StringArray { "On, Mute, button", "-30dB, Volume, slider" }));
}

TEST_F (MainWindowPathTest, TheRoomPanelSpeaksThroughTheAnnouncer)
{
    windows->setDevice (fixture.device, fixture.service);
    heard.clear();

    mainWindow().getMainContent().getContentPanel().getRoomPanel().clearAllMutes();
    // An exact list: a separate line for each output unmuted would fail here.
    EXPECT_EQ (heard, (juce::StringArray { "All outputs unmuted" }));
}
