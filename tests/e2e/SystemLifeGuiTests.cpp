// The life of the whole system around the window: the TAVRA unplugged and plugged again, and a device server
// that crashes and comes back. The server runs for its TAVRA and its quit path ends a running control
// program with "exitall"; the window lets go of a server that vanished and binds again once one returns.

#include "tests/support/MessageLoop.h"
#include "tests/support/platform/FakeStatusNotifierWatcher.h"
#include "tests/support/platform/PrivateSessionBus.h"
#include "tests/support/e2e/WholeSystemRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace tavra::test;

namespace
{
    // The speaker volume's mute button in the main window's content at the default size.
    const juce::Point<int> masterMuteButton { 394, 177 };

    const juce::String masterMuteOn ("SET CUR entity=15 selector=1 channel=0 length=4 data=01000000");

    // The room's speaker layout in the main window's content: empty while no device is bound.
    const juce::Rectangle<int> roomSpeakers { 300, 370, 880, 430 };

    juce::String bothLogs (const WholeSystemRun& run)
    {
        return "\nserver log:\n" + run.serverLog() + "\ncontrol log:\n" + run.controlLog();
    }

    int countOf (const juce::String& text, const juce::String& pattern)
    {
        int count = 0;

        for (int at = text.indexOf (pattern); at >= 0; at = text.indexOf (at + pattern.length(), pattern))
            ++count;

        return count;
    }

    /** Server, TAVRA and control program, in that order; the control program's main window. */
    std::optional<DisplayInput::Area> startBound (WholeSystemRun& run)
    {
        return run.startBound() ? run.findMainWindow() : std::nullopt;
    }

    bool roomShowsNoSpeakers (const WholeSystemRun& run, const DisplayInput::Area& window)
    {
        const auto pixels = run.display.capture (window, roomSpeakers.getX(), WholeSystemRun::menuBarHeight + roomSpeakers.getY(),
                                                 roomSpeakers.getWidth(), roomSpeakers.getHeight());
        return ! pixels.empty() && std::all_of (pixels.begin(), pixels.end(), [&] (auto pixel) { return pixel == pixels.front(); });
    }

    void expectAClickOnMuteReachesTheDevice (WholeSystemRun& run, const DisplayInput::Area& window, const juce::String& pictureName)
    {
        run.clearRequestLog();
        run.display.raise (window);
        const auto mute = WholeSystemRun::onScreen (window, masterMuteButton);
        run.display.click (mute.x, mute.y);

        EXPECT_TRUE (run.waitForRequest (masterMuteOn))
            << "the window after the click: " << run.savePicture (window, pictureName) << bothLogs (run);
    }

    /** The server's quit path ends both programs: its "systemRequestedQuit" starts the control program with
        "exitall", which hands the quit over to the running one; the control program ends with 0, the server
        with `serverStatus`.
    */
    void expectTheServersQuitEndsBothPrograms (WholeSystemRun& run, int serverStatus)
    {
        bool serverQuitFirst = false;
        const bool controlAskedToQuit = pumpMessagesUntil ([&]
        {
            if (! run.controlLog().contains ("Quit requested by the command line"))
                return false;

            // Read after the control program's line: had the server not asked first, this would miss it.
            serverQuitFirst = run.serverLog().contains ("systemRequestedQuit");
            return true;
        });

        EXPECT_TRUE (controlAskedToQuit) << bothLogs (run);
        EXPECT_TRUE (serverQuitFirst) << bothLogs (run);
        EXPECT_EQ (run.control.waitForExit(), std::optional<int> (0)) << bothLogs (run);
        EXPECT_EQ (run.server.waitForExit(), std::optional<int> (serverStatus)) << bothLogs (run);
    }
}

TEST (SystemLife, UnpluggingTheTavraEndsTheControlProgramAndThenTheServerAndAfterReplugTheSystemStartsAndControlsTheDeviceAgain)
{
    WholeSystemRun run;
    ASSERT_TRUE (run.display.isUsable()) << "no display with the XTest extension: run it under scripts/with-test-network.sh";
    ASSERT_TRUE (startBound (run).has_value()) << bothLogs (run);

    ASSERT_TRUE (run.unplugTavra());
    expectTheServersQuitEndsBothPrograms (run, WholeSystemRun::serverEndedForItsDeviceStatus);

    // The quit came from the device's going.
    const auto serverLog = run.serverLog();
    EXPECT_GE (serverLog.indexOf ("~TeskUsbDeviceInterface()"), 0) << serverLog;
    EXPECT_LT (serverLog.indexOf ("~TeskUsbDeviceInterface()"), serverLog.indexOf ("systemRequestedQuit")) << serverLog;
    EXPECT_EQ (run.controlLogFaults().joinIntoString ("\n"), juce::String());

    const auto window = startBound (run);
    ASSERT_TRUE (window.has_value()) << bothLogs (run);
    expectAClickOnMuteReachesTheDevice (run, *window, "e2e-life-replugged");

    EXPECT_TRUE (run.quitControlWithExitAll()) << run.controlLog();
    EXPECT_TRUE (run.quitServerWithExitAll()) << run.serverLog();
    EXPECT_EQ (run.controlLogFaults().joinIntoString ("\n"), juce::String());
}

TEST (SystemLife, AServerThatCrashesLeavesTheWindowUnboundAndOneThatComesBackIsBoundAndControlledAgain)
{
    WholeSystemRun run;
    ASSERT_TRUE (run.display.isUsable()) << "no display with the XTest extension: run it under scripts/with-test-network.sh";
    const auto window = startBound (run);
    ASSERT_TRUE (window.has_value()) << bothLogs (run);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! roomShowsNoSpeakers (run, *window); })) << run.savePicture (*window, "e2e-life-bound");

    // A crash: no quit path, no goodbye.
    run.server.signal (SIGKILL);
    ASSERT_EQ (run.server.waitForExit(), std::optional<int> (-SIGKILL));

    EXPECT_TRUE (pumpMessagesUntil ([&] { return run.controlLog().contains ("Device unbound"); })) << bothLogs (run);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return roomShowsNoSpeakers (run, *window); }))
        << "the room still shows the lost device's speakers: " << run.savePicture (*window, "e2e-life-server-crashed");
    EXPECT_FALSE (run.control.waitForExit (0).has_value()) << "the control program ended with its server\n" << run.controlLog();

    // The TAVRA is still plugged: a server started again at once (while DNS-SD may still hold the dead
    // one's record) finds it, and the window binds by itself.
    ASSERT_TRUE (run.startServer()) << run.serverLog();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return countOf (run.controlLog(), "Device bound:") == 2; })) << bothLogs (run);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! roomShowsNoSpeakers (run, *window); }))
        << "the room shows no speakers after binding again: " << run.savePicture (*window, "e2e-life-server-back");
    expectAClickOnMuteReachesTheDevice (run, *window, "e2e-life-server-back-click");

    EXPECT_TRUE (run.quitControlWithExitAll()) << run.controlLog();
    EXPECT_TRUE (run.quitServerWithExitAll()) << run.serverLog();
    EXPECT_EQ (run.controlLogFaults().joinIntoString ("\n"), juce::String());
}

TEST (SystemLife, QuitInTheServersTrayMenuEndsTheControlProgramAndThenTheServer)
{
    WholeSystemRun run;
    ASSERT_TRUE (run.display.isUsable()) << "no display with the XTest extension: run it under scripts/with-test-network.sh";

    // The desktop's tray, on a bus of the test's own.
    PrivateSessionBus bus;
    ASSERT_TRUE (bus.isRunning());
    FakeStatusNotifierWatcher tray (bus.getAddress());
    ASSERT_TRUE (tray.isRunning());
    run.serverEnvironment = { "DBUS_SESSION_BUS_ADDRESS=" + bus.getAddress() };

    ASSERT_TRUE (startBound (run).has_value()) << bothLogs (run);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! tray.getRegisteredItems().empty(); })) << run.serverLog();
    const auto item = tray.getRegisteredItems().front();

    // A right click on the icon, as the desktop reports it: the server opens its menu there.
    const juce::Point<int> icon { 300, 200 };
    ASSERT_EQ (tray.contextMenu (item, icon.x, icon.y), "");
    std::optional<DisplayInput::Area> menu;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (menu = run.display.findWindow ("menu")).has_value(); })) << run.serverLog();
    ASSERT_TRUE (run.waitForStillPicture (*menu)) << run.serverLog();

    // The keyboard, with the pointer on the menu's frame (over no item): Up from nothing lights the last
    // item, "Quit", and Return chooses it.
    const auto quitRequested = [&] { return run.serverLog().contains ("systemRequestedQuit"); };
    run.display.moveTo (menu->x + menu->width / 2, menu->y + 1);
    ASSERT_TRUE (run.display.pressKeys ("Up"));
    ASSERT_TRUE (run.waitForStillPicture (*menu));
    const auto lit = run.savePicture (*menu, juce::File (TAVRA_DEVICE_SERVER_PROGRAM).getParentDirectory().getParentDirectory().getChildFile ("e2e-life-tray-menu-quit-lit").getFullPathName());
    ASSERT_TRUE (run.display.pressKeys ("Return"));

    ASSERT_TRUE (pumpMessagesUntil (quitRequested)) << "the menu before Return: " << lit << bothLogs (run);
    expectTheServersQuitEndsBothPrograms (run, 0);

    // The tray asked first; the device's interface went only with the server's shutdown.
    const auto serverLog = run.serverLog();
    EXPECT_LT (serverLog.indexOf ("systemRequestedQuit"), serverLog.indexOf ("~TeskUsbDeviceInterface()")) << serverLog;
    EXPECT_EQ (run.controlLogFaults().joinIntoString ("\n"), juce::String());
}
