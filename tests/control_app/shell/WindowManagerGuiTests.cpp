/*
 * Tests how WindowManager opens, binds, closes and remembers the program's windows, along with its
 * commands, alerts and colour scheme. A test writes a saved "Windows" section first where it needs
 * one, calls start(), then drives the manager through setDevice(), perform() or button clicks.
 * What the manager asks of the outside lands in two shared records: events keeps the order of
 * quits, sends and bindings, and sent keeps what each command carried. Clicks and alerts come
 * through the message loop, so their checks pump messages until the result shows. Tests of what is
 * written at exit destroy the manager with windows.reset() before they read the file.
 */
#include "control_app/shell/ApplicationCommandIds.h"
#include "control_app/shell/DeviceCommandSender.h"
#include "control_app/shell/MeterWindow.h"
#include "control_app/shell/WindowManager.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "shared/model/state/StateFile.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/control_app/shell/OfflineShellTest.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/models/ProfileTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
namespace ids = ApplicationCommandIds;

namespace
{
    // One call of the manager's sendCommand. The device is a ValueTree, which refers to a shared
    // node and compares by identity, so a test that finds it equal to fixture.device has proved it
    // is that very node and not a copy with the same contents.
    struct SentCommand
    {
        juce::ValueTree device;
        int commandId;
        juce::var payload;
    };

    /** The window manager with a state file of its own, nothing sent over the network and the quit
        request recorded; the metering and mixer windows are plain windows that record their binding.
    */
    struct WindowManagerTest : OfflineShellTest
    {
        // Destroys the manager while the rest of the fixture still stands: its callbacks capture
        // this and write to events and sent, and it was built on objects such as deviceClient and
        // commands.
        ~WindowManagerTest() override   { windows.reset(); }

        // A failed ASSERT_TRUE leaves only this helper, not the test that called it, so the test
        // is marked as failed but still runs on. It has to be called before start() for the
        // manager to find the section.
        void saveWindows (juce::ValueTree section)  { ASSERT_TRUE (shared::saveStateSection (section)); }

        // Loads the state again on every call, so tests compare what was saved and not what the
        // manager holds in memory. Without a "Windows" section the result is an invalid tree,
        // whose properties read as empty strings or false.
        juce::ValueTree loadWindows() const         { return shared::loadStateTree().getChildWithName ("Windows"); }

        /** realMeteringWindow: the program's own metering window instead of a recording stand-in. */
        WindowManager& start (bool realMeteringWindow = false)
        {
            // The new manager is built before the assignment destroys an earlier one, so two would
            // exist for a moment. Tests that call start() in a loop therefore call windows.reset()
            // at the end of each round.
            windows = std::make_unique<WindowManager> ("TAVRA Control", deviceClient, controller, meterClient, commands);
            windows->requestQuit = [this] { events.add ("quit"); };
            // Records each command twice: in events, to show its order relative to a quit or a
            // binding, and in sent, to show its device and payload. It returns true every time, so
            // no test here sees the manager handle a failed send.
            windows->sendCommand = [this] (const juce::ValueTree& device, int id, const juce::var& payload)
            {
                events.add ("send " + juce::String (id));
                sent.push_back ({ device, id, payload });
                return true;
            };

            // The makers are set before any setDevice() call, because binding a device is what can
            // open these windows. Each lambda captures id by value, as the loop variable is gone
            // by the time the manager calls it.
            for (auto id : { WindowManager::meteringWindowId, WindowManager::mixerWindowId })
                if (! (realMeteringWindow && id == WindowManager::meteringWindowId))
                    windows->setWindowMaker (id, { [id] (const WindowManager::WindowSetup& setup) -> std::unique_ptr<UI::TeskWindow>
                                               {
                                                   // An empty pointer stands for "no window to open".
                                                   // The test with the "Mixer" node removed relies on
                                                   // this when it performs the mixer command and finds
                                                   // no window afterwards.
                                                   if (id == WindowManager::mixerWindowId && ! setup.hasMixer)
                                                       return {};

                                                   return std::make_unique<UI::TeskWindow> (id.toString(), 300, 200, setup.state,
                                                                                            setup.onClose, &setup.commandManager);
                                               },
                                               [this, id] (UI::TeskWindow&, const juce::ValueTree& device, shared::ValueModelServicePtr)
                                               {
                                                   // Leaves an entry such as "bind MeteringWindow
                                                   // TAVRA". The device name in it lets a test tell a
                                                   // binding to the fixture's device from one to a
                                                   // second device renamed "OTHER".
                                                   events.add ("bind " + id.toString() + " " + device["name"].toString());
                                               } });
            return *windows;
        }

        // Asks the manager afresh on each call. A new ApplicationCommandInfo has no flags set, so
        // a command counts as active unless getCommandInfo() sets isDisabled, and that includes an
        // id the manager does not describe.
        bool isActive (juce::CommandID id)
        {
            juce::ApplicationCommandInfo info (id);
            windows->getCommandInfo (id, info);
            return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
        }

        // Expects the manager to report the command as handled, which does not prove that a window
        // opened. Tests that expect a refusal call manager.perform() themselves.
        static void perform (WindowManager& manager, juce::CommandID id)
        {
            EXPECT_TRUE (manager.perform (juce::ApplicationCommandTarget::InvocationInfo (id)));
        }

        // Waiting for the modal state matters because an answered alert can still be the current
        // one, though hidden; without that check a second wait could return the old alert. The
        // outcome of the pumping is not checked here, so callers test the pointer for null. The
        // argument false accepts an alert anywhere in the modal stack, not just the foremost.
        shared::ui::TavraAlertWindow* waitForAlert()
        {
            pumpMessagesUntil ([this]
            {
                auto* alert = windows->getAlertWindowManager().getCurrentAlertWindow();
                return alert != nullptr && alert->isCurrentlyModal (false);
            });
            return windows->getAlertWindowManager().getCurrentAlertWindow();
        }

        juce::StringArray events;
        std::vector<SentCommand> sent;
        std::unique_ptr<WindowManager> windows;
    };

    // An empty theme leaves the property out altogether, which gives the case of a file that never
    // had a scheme saved.
    juce::ValueTree windowsSection (const juce::String& theme)
    {
        juce::ValueTree windows ("Windows");

        if (theme.isNotEmpty())
            windows.setProperty ("theme", theme, nullptr);

        return windows;
    }
}

TEST_F (WindowManagerTest, FirstStartOpensTheMainWindowInTheDarkSchemeWithEveryWindowPlaced)
{
    auto& manager = start();

    auto* main = dynamic_cast<UI::MainWindow*> (manager.getOpenWindow (WindowManager::mainWindowId));
    ASSERT_NE (main, nullptr);
    EXPECT_TRUE (main->isVisible());
    EXPECT_EQ (main->getNextCommandTarget(), &manager);
    EXPECT_FALSE (manager.isLightTheme());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &main->getLookAndFeel());

    // Only the main window is looked up as open above, yet the states of the other windows must
    // already hold a size too. An id outside the manager's set, "SystemWindow", gives an invalid
    // tree instead of a new state.
    for (auto id : { "MainWindow", "MeteringWindow", "EqWindow", "MixerWindow" })
        EXPECT_TRUE (manager.getWindowState (id).hasProperty ("windowWidth")) << id;

    EXPECT_FALSE (manager.getWindowState ("SystemWindow").isValid());
    EXPECT_EQ (manager.getMainWindowScalingWatcher(), &main->getScalingWatcher());
}

TEST_F (WindowManagerTest, ReadsTheSchemeInAnyLetterCaseAndWritesItBackInLowerCaseOnce)
{
    struct Case { const char* saved; bool light; const char* written; };

    // Any spelling of "light" selects the light scheme; a missing or unknown value falls back to
    // dark. For "sepia" the manager starts dark, the file still says "sepia" while it runs, and
    // destroying the manager replaces that with "dark".
    for (const auto c : { Case { "LIGHT", true, "light" }, Case { "Light", true, "light" },
                          Case { "DARK", false, "dark" }, Case { "", false, "dark" }, Case { "sepia", false, "dark" } })
    {
        saveWindows (windowsSection (c.saved));
        start();

        EXPECT_EQ (windows->isLightTheme(), c.light) << c.saved;
        EXPECT_EQ (dynamic_cast<shared::ui::TeskLightLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr, c.light) << c.saved;

        // Not written by the start: the start itself changes nothing the user set.
        EXPECT_EQ (loadWindows()["theme"].toString(), juce::String (c.saved)) << c.saved;
        windows.reset();
        EXPECT_EQ (loadWindows()["theme"].toString(), juce::String (c.written)) << c.saved;
    }
}

TEST_F (WindowManagerTest, ControlBarToggleSwapsTheSchemeForEveryWindowAndTheFileKeepsIt)
{
    auto& manager = start();
    auto* main = dynamic_cast<UI::MainWindow*> (manager.getOpenWindow (WindowManager::mainWindowId));
    ASSERT_NE (main, nullptr);

    // triggerClick() only posts the click, so the scheme has not changed when it returns and the
    // message loop has to run before the check.
    main->getMainContent().getControlBar().getLightDarkButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return manager.isLightTheme(); }));
    EXPECT_NE (dynamic_cast<shared::ui::TeskLightLookAndFeel*> (&main->getLookAndFeel()), nullptr);

    windows.reset();
    EXPECT_EQ (loadWindows()["theme"].toString(), "light");
}

TEST_F (WindowManagerTest, AWindowMovedAndTheSchemeSwitchedAreInTheStateFileWhileTheProgramRuns)
{
    auto& manager = start();
    auto* main = manager.getOpenWindow (WindowManager::mainWindowId);
    ASSERT_NE (main, nullptr);

    // The size is given outright and the position is relative to where the window opened. With a
    // start at (100, 80), the expected text would be "light 60 50 1300 860". The scheme is "light"
    // because nothing was saved, so the manager started dark and was toggled once.
    const auto moved = main->getBounds().translated (-40, -30).withSize (1300, 860);
    main->setBounds (moved);
    manager.toggleTheme();

    // However the program ends later (a lost display, a kill), this much is kept.
    const auto saved = [this]
    {
        const auto file = loadWindows();
        const auto node = file.getChildWithName ("MainWindow");
        return file["theme"].toString() + " " + node["windowX"].toString() + " " + node["windowY"].toString()
             + " " + node["windowWidth"].toString() + " " + node["windowHeight"].toString();
    };
    const auto expected = "light " + juce::String (moved.getX()) + " " + juce::String (moved.getY()) + " 1300 860";
    // The file is read again on each pass until both changes are in it. The check after it shows
    // that the manager is still alive, so the values cannot have come from the save at exit.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return saved() == expected; })) << saved();
    EXPECT_TRUE (windows != nullptr);
}

TEST_F (WindowManagerTest, TheAboutBoxClosesWithItsCloseButton)
{
    auto& manager = start();
    perform (manager, ids::showAboutBox);
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);

    const auto buttons = alert->getButtons();
    ASSERT_EQ (buttons.size(), 1u);
    EXPECT_EQ (buttons.front()->getButtonText(), "CLOSE");
    EXPECT_TRUE (buttons.front()->isShowing());
    EXPECT_TRUE (alert->getLocalBounds().contains (buttons.front()->getBounds()));

    buttons.front()->triggerClick();
    // The alert pointer is still used after the click, which relies on the alert helper keeping
    // its closed window, hidden, until the next alert replaces it.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! alert->isCurrentlyModal (false) && ! alert->isVisible(); }));
}

TEST_F (WindowManagerTest, DescribesItsCommandsAndListsThemInMenuOrder)
{
    auto& manager = start();

    juce::Array<juce::CommandID> listed;
    manager.getAllCommands (listed);
    // The order is part of what is tested: the about box (3) comes after the firmware check (12)
    // and just before Exit (13), not in numeric order. A new command needs its place here as well
    // as a row in the table below.
    EXPECT_EQ (listed, juce::Array<juce::CommandID> (1, 2, 4, 8, 9, 10, 11, 12, 3, 13));

    // A key of 0 means that the command must have no default key press. Any other value is
    // expected together with Ctrl and Shift, so 'm' stands for Ctrl+Shift+M.
    struct Case { juce::CommandID id; const char* name; const char* description; const char* category; int key; };
    const Case cases[] {
        { 1,  "Show Metering Window",             "Show Advanced Metering Window.",             "Gui",     'm' },
        { 2,  "Show Mixer Window",                "Show Mixer Window.",                         "Gui",     'x' },
        { 3,  "About TAVRA",                      "Show About TAVRA Window.",                   "Gui",     0 },
        { 4,  "Show EQ Window",                   "Show EQ Window.",                            "Gui",     'e' },
        { 8,  "Import SoundID Reference Profile", "Import SoundID Reference Profile.",          "Gui",     0 },
        { 9,  "Import TAVRA Profile",             "Import TAVRA Profile.",                      "Gui",     0 },
        { 10, "Export TAVRA Profile",             "Export the currently active TAVRA Profile.", "Gui",     0 },
        { 11, "Install Stream Deck Plugin",       "Install Stream Deck Plugin",                 "Utility", 0 },
        { 12, "Check for Firmware Update",        "Check for Firmware Update",                  "Utility", 0 },
        { 13, "Exit",                             "Exit.",                                      "Gui",     0 }
    };

    for (const auto& c : cases)
    {
        juce::ApplicationCommandInfo info (c.id);
        manager.getCommandInfo (c.id, info);
        EXPECT_EQ (info.shortName, c.name);
        EXPECT_EQ (info.description, c.description);
        EXPECT_EQ (info.categoryName, c.category);

        if (c.key == 0)
            EXPECT_TRUE (info.defaultKeypresses.isEmpty()) << c.id;
        else
            EXPECT_EQ (info.defaultKeypresses, juce::Array<juce::KeyPress> (juce::KeyPress (c.key, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0))) << c.id;
    }

    // The band step is a real command id, but the manager must answer false for it just as for the
    // unknown 99, so that neither passes as handled.
    EXPECT_FALSE (manager.perform (juce::ApplicationCommandTarget::InvocationInfo (ids::nextEqBand)));
    EXPECT_FALSE (manager.perform (juce::ApplicationCommandTarget::InvocationInfo (99)));
}

TEST_F (WindowManagerTest, MixerCommandIsGreyedWithoutAMixerAndTheRestFollowTheirRules)
{
    start();
    // Builds one digit per command in the order of the list, 1 for active. In "1010111111" the
    // zeros are the second and fourth digits, ids 2 (mixer) and 4 (EQ); in "1011111111" only id 2
    // is off.
    const auto activeStates = [this]
    {
        juce::String states;

        for (juce::CommandID id : { 1, 2, 3, 4, 8, 9, 10, 11, 12, 13 })
            states << (isActive (id) ? "1" : "0");

        return states;
    };

    // Installing the Stream Deck plug-in (11) stays offered without a host: it then says what to do. The
    // EQ window (4) needs a device to show.
    EXPECT_EQ (activeStates(), "1010111111") << "no device";

    windows->setDevice (fixture.device, fixture.service);
    EXPECT_EQ (activeStates(), "1111111111") << "a device with a mixer";

    // The node is removed before setDevice(), so the manager meets a device that has no mixer from
    // the start. This is a second loaded device, and the shared fixture keeps its own mixer.
    auto noMixer = loadFixtureDevice();
    noMixer.state.removeChild (noMixer.state.getChildWithName ("Mixer"), nullptr);
    windows->setDevice (noMixer.device, noMixer.service);
    EXPECT_EQ (activeStates(), "1011111111") << "a device without a mixer";
    // Calling perform() directly goes past the greyed state that a menu would respect. The manager
    // still reports the command as handled, but no window comes of it.
    EXPECT_TRUE (windows->perform (juce::ApplicationCommandTarget::InvocationInfo (ids::showMixerWindow)));
    EXPECT_EQ (windows->getOpenWindow (WindowManager::mixerWindowId), nullptr);
}

TEST_F (WindowManagerTest, WindowsSavedOpenReopenOnBindingAndStayMarkedOpenOverADeviceLoss)
{
    auto saved = windowsSection ("dark");
    saved.appendChild (juce::ValueTree ("MeteringWindow").setProperty ("windowOpen", true, nullptr), nullptr);
    saved.appendChild (juce::ValueTree ("MixerWindow").setProperty ("windowOpen", true, nullptr), nullptr);
    saveWindows (saved);

    auto& manager = start();
    EXPECT_EQ (manager.getOpenWindow (WindowManager::meteringWindowId), nullptr) << "opened before a device";

    manager.setDevice (fixture.device, fixture.service);
    ASSERT_NE (manager.getOpenWindow (WindowManager::meteringWindowId), nullptr);
    ASSERT_NE (manager.getOpenWindow (WindowManager::mixerWindowId), nullptr);
    EXPECT_TRUE (events.contains ("bind MeteringWindow TAVRA"));
    EXPECT_TRUE (events.contains ("bind MixerWindow TAVRA"));

    manager.setDevice ({}, nullptr);
    EXPECT_EQ (manager.getOpenWindow (WindowManager::meteringWindowId), nullptr);
    EXPECT_EQ (manager.getOpenWindow (WindowManager::mixerWindowId), nullptr);
    EXPECT_NE (manager.getOpenWindow (WindowManager::mainWindowId), nullptr);
    // A window closed by the loss of its device keeps windowOpen set, while one closed by the user
    // has it cleared. That difference decides which windows come back at the next setDevice() and
    // at the next start.
    EXPECT_TRUE ((bool) manager.getWindowState (WindowManager::meteringWindowId)["windowOpen"]);
    EXPECT_TRUE ((bool) manager.getWindowState (WindowManager::mixerWindowId)["windowOpen"]);
    EXPECT_FALSE (events.contains ("quit"));

    events.clear();
    manager.setDevice (fixture.device, fixture.service);
    EXPECT_NE (manager.getOpenWindow (WindowManager::meteringWindowId), nullptr);
    EXPECT_NE (manager.getOpenWindow (WindowManager::mixerWindowId), nullptr);

    // Closing one by its button marks it closed and does not quit; it stays closed on the next binding.
    manager.getOpenWindow (WindowManager::meteringWindowId)->closeButtonPressed();
    EXPECT_EQ (manager.getOpenWindow (WindowManager::meteringWindowId), nullptr);
    EXPECT_FALSE ((bool) manager.getWindowState (WindowManager::meteringWindowId)["windowOpen"]);
    EXPECT_FALSE (events.contains ("quit"));

    // Losing and regaining the device reopened both windows earlier in this test. Doing it again
    // shows that the cleared windowOpen of the metering window holds it back.
    manager.setDevice ({}, nullptr);
    manager.setDevice (fixture.device, fixture.service);
    EXPECT_EQ (manager.getOpenWindow (WindowManager::meteringWindowId), nullptr);

    // The states reach the file at exit, the mixer's still open.
    windows.reset();
    EXPECT_TRUE ((bool) loadWindows().getChildWithName ("MixerWindow")["windowOpen"]);
    EXPECT_FALSE ((bool) loadWindows().getChildWithName ("MeteringWindow")["windowOpen"]);
}

TEST_F (WindowManagerTest, ClosingTheMainWindowOrExitAsksToQuit)
{
    auto& manager = start();
    // The manager only asks for the quit and does not close the main window itself. The recorded
    // request ends nothing here, so the window must still be open, and the Exit command afterwards
    // adds a second "quit".
    manager.getOpenWindow (WindowManager::mainWindowId)->closeButtonPressed();
    EXPECT_EQ (events, juce::StringArray ("quit"));
    EXPECT_NE (manager.getOpenWindow (WindowManager::mainWindowId), nullptr) << "goes with the window manager";

    perform (manager, ids::exitApplication);
    EXPECT_EQ (events, juce::StringArray ("quit", "quit"));
}

TEST_F (WindowManagerTest, OldFirmwareShowsItsAlertAndQuitsOnlyOnceTheUserAnswered)
{
    auto saved = windowsSection ("dark");
    saved.appendChild (juce::ValueTree ("MeteringWindow").setProperty ("windowOpen", true, nullptr), nullptr);
    saveWindows (saved);

    auto& manager = start();
    // Set before setDevice(), as the version is judged on binding. 1.1.3 is old enough to raise
    // the alert, while the fixture's own 1.1.4, seen in the about box test, binds normally.
    fixture.device.setProperty ("version", "1.1.3", nullptr);
    manager.setDevice (fixture.device, fixture.service);

    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Firmware Update Required");
    EXPECT_EQ (alert->getMessage(), "TAVRA requires a firmware update to operate correctly.");
    ASSERT_EQ (alert->getButtons().size(), 1u);
    EXPECT_EQ (alert->getButtons().front()->getButtonText(), "OKAY");

    // That something does not happen cannot be waited for, so messages run for a fixed time first.
    // A quit posted together with the alert would have arrived by then. The metering window was
    // saved as open, so its absence shows that the binding itself was held back.
    pumpMessagesFor (200);
    EXPECT_TRUE (alert->isCurrentlyModal (false)) << "the alert stays up";
    EXPECT_FALSE (events.contains ("quit")) << "no quit before the answer";
    EXPECT_EQ (manager.getOpenWindow (WindowManager::meteringWindowId), nullptr) << "nothing bound";

    alert->getButtons().front()->triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return events.contains ("quit"); }));
}

// Left up, the alert spoke of a device no longer there, and its answer quit the program.
TEST_F (WindowManagerTest, TheFirmwareAlertClosesWithoutQuittingWhenItsDeviceOrItsServerGoes)
{
    auto& manager = start();
    auto other = loadFixtureDevice();
    other.device.setProperty ("name", "OTHER", nullptr);

    struct Case { const char* how; juce::ValueTree next; shared::ValueModelServicePtr service; };

    for (const auto& c : { Case { "its server went", {}, nullptr }, Case { "another device took its place", other.device, other.service } })
    {
        SCOPED_TRACE (c.how);
        events.clear();
        fixture.device.setProperty ("version", "1.1.3", nullptr);
        manager.setDevice (fixture.device, fixture.service);
        // In the second round the closed alert of the first may still be the current one.
        // waitForAlert() passes over it because it is no longer modal, and returns the new one.
        auto* alert = waitForAlert();
        ASSERT_NE (alert, nullptr);
        ASSERT_EQ (alert->getName(), "Firmware Update Required");

        // Reported again, the device keeps its one alert.
        manager.setDevice (fixture.device, fixture.service);
        ASSERT_TRUE (pumpPostedMessages());
        EXPECT_EQ (manager.getAlertWindowManager().getCurrentAlertWindow(), alert);
        EXPECT_TRUE (alert->isCurrentlyModal (false));

        // Covers both ways a device can go: replaced by nothing, or by another device that needs
        // no update. In both, the alert must close as if never answered, so no "quit" may appear
        // even after the posted messages have run.
        manager.setDevice (c.next, c.service);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! alert->isCurrentlyModal (false) && ! alert->isVisible(); }));
        ASSERT_TRUE (pumpPostedMessages());
        EXPECT_FALSE (events.contains ("quit")) << events.joinIntoString (", ");
        // The helper still returns the closed alert as the current one, so a different pointer
        // here would mean that a further alert had been raised.
        EXPECT_EQ (manager.getAlertWindowManager().getCurrentAlertWindow(), alert) << "no other alert came up";

        manager.setDevice ({}, nullptr);
    }
}

TEST_F (WindowManagerTest, DeviceWithoutVersionsBindsNothing)
{
    auto& manager = start();
    manager.setDevice (fixture.device, fixture.service);

    for (auto property : { "version", "minVersion" })
    {
        // A fresh device for each round means that just one of the two properties is missing at a
        // time. The name "OTHER" sets its bindings apart from those of the device bound above.
        auto other = loadFixtureDevice();
        other.device.removeProperty (property, nullptr);
        other.device.setProperty ("name", "OTHER", nullptr);
        // Makes sure there is an open window that a wrong binding would reach, and then clears the
        // entries this may have added. The device without versions must neither bind to that
        // window nor close it.
        manager.openWindow (WindowManager::meteringWindowId);
        events.clear();

        manager.setDevice (other.device, other.service);
        EXPECT_FALSE (events.contains ("bind MeteringWindow OTHER")) << property;
        EXPECT_NE (manager.getOpenWindow (WindowManager::meteringWindowId), nullptr) << property;
    }
}

TEST_F (WindowManagerTest, FirmwareUpdateGoesToTheDevicesOwnServerBeforeTheQuit)
{
    auto& manager = start();
    perform (manager, ids::checkForFirmwareUpdate);
    EXPECT_EQ (events, juce::StringArray ("quit")) << "no device: nothing to send";

    events.clear();
    manager.setDevice (fixture.device, fixture.service);
    perform (manager, ids::checkForFirmwareUpdate);
    // The send has to come before the quit, since the program may be gone afterwards. The 13 is
    // the id handed to sendCommand and is numbered apart from the menu commands, where 13 is Exit
    // and the firmware check is 12.
    EXPECT_EQ (events, juce::StringArray ("send 13", "quit"));
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent.front().device, fixture.device);
    EXPECT_TRUE (sent.front().payload.isVoid()) << "the firmware update takes no payload";
}

TEST_F (WindowManagerTest, SoundIdProfileTooLargeForOneMessageIsRefusedWithAnAlertAndNotSent)
{
    auto& manager = start();
    manager.setDevice (fixture.device, fixture.service);
    const auto limit = DeviceCommandSender::getLargestBlockArgument();

    // Makes a file of an exact size by writing only its last byte: for size 10 it seeks to 9 and
    // writes one byte. The stream is flushed and closed when the lambda returns, before the import
    // reads the file. The size in the name keeps the files apart, because FileOutputStream does
    // not empty an existing file.
    const auto fileOfSize = [&] (juce::int64 size)
    {
        const auto file = folder.getChildFile ("profile-" + juce::String (size) + ".bin");
        juce::FileOutputStream out (file);
        out.setPosition (size - 1);
        out.writeByte (42);
        return file;
    };

    // The two sizes pin the limit to the byte: limit + 1 is refused with an alert that names the
    // limit, and limit itself is sent. The file is sent within the call, so sent can be checked
    // without pumping messages.
    manager.importSoundIdProfile (fileOfSize (limit + 1));
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Import Error");
    EXPECT_TRUE (alert->getMessage().contains (juce::String (limit))) << alert->getMessage();
    EXPECT_TRUE (sent.empty());

    manager.importSoundIdProfile (fileOfSize (limit));
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent.front().commandId, 8);
    ASSERT_TRUE (sent.front().payload.isBinaryData()) << "the payload is the file's bytes themselves, not an array holding them";
    EXPECT_EQ ((juce::int64) sent.front().payload.getBinaryData()->getSize(), limit);

    // A small one arrives byte for byte; a missing one sends nothing.
    const auto small = folder.getChildFile ("small.bin");
    ASSERT_TRUE (small.replaceWithText ("SoundID"));
    manager.importSoundIdProfile (small);
    ASSERT_EQ (sent.size(), 2u);
    ASSERT_TRUE (sent.back().payload.isBinaryData());
    EXPECT_EQ (*sent.back().payload.getBinaryData(), juce::MemoryBlock ("SoundID", 7));

    manager.importSoundIdProfile (folder.getChildFile ("missing.bin"));
    EXPECT_EQ (sent.size(), 2u);
}

TEST_F (WindowManagerTest, ASoundIdProfileGoesToTheServerAsTheFilesBytesThemselvesNotInAnArray)
{
    auto& manager = start();
    manager.setDevice (fixture.device, fixture.service);
    // The text looks like JSON on purpose: it must travel as its 14 raw bytes, neither parsed nor
    // wrapped in an array. It is plain ASCII without line breaks, so replaceWithText() writes
    // exactly these characters.
    const auto file = folder.getChildFile ("room.bin");
    ASSERT_TRUE (file.replaceWithText ("{\"SoundID\": 1}"));

    manager.importSoundIdProfile (file);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent.front().commandId, 8);
    EXPECT_EQ (sent.front().device, fixture.device);
    EXPECT_FALSE (sent.front().payload.isArray());
    ASSERT_TRUE (sent.front().payload.isBinaryData()) << juce::JSON::toString (sent.front().payload);
    EXPECT_EQ (*sent.front().payload.getBinaryData(), juce::MemoryBlock ("{\"SoundID\": 1}", 14));
}

TEST_F (WindowManagerTest, FocusWindowParameterOpensTheWindowItNames)
{
    auto& manager = start();
    auto focus = fixture.state.getChildWithName ("ApplicationSync").getChild (0);
    // The parameter is fetched by position, so this stops the test if the fixture's first
    // "ApplicationSync" child is ever a different one.
    ASSERT_EQ (focus["name"].toString(), "curFocusWindow");

    // Set before the device is bound, so the manager has to read the current value on binding. The
    // later steps change it while bound. A ValueTree reports a property only when its value
    // differs, so the steps 1, 0, 7, 1 each count as a change, whereas setting 1 twice would not.
    focus.setProperty ("value", 1, nullptr);
    manager.setDevice (fixture.device, fixture.service);
    EXPECT_NE (manager.getOpenWindow (WindowManager::mixerWindowId), nullptr) << "1 on binding";

    manager.getOpenWindow (WindowManager::mixerWindowId)->closeButtonPressed();
    ASSERT_EQ (manager.getOpenWindow (WindowManager::mixerWindowId), nullptr);

    focus.setProperty ("value", 0, nullptr);
    EXPECT_EQ (manager.getOpenWindow (WindowManager::mixerWindowId), nullptr) << "0 brings the main window forward only";
    EXPECT_NE (manager.getOpenWindow (WindowManager::mainWindowId), nullptr);

    focus.setProperty ("value", 7, nullptr);
    EXPECT_EQ (manager.getOpenWindow (WindowManager::mixerWindowId), nullptr) << "no window of that number";

    focus.setProperty ("value", 1, nullptr);
    EXPECT_NE (manager.getOpenWindow (WindowManager::mixerWindowId), nullptr) << "1 later on";
}

TEST_F (WindowManagerTest, AboutBoxShowsTheBoundDevicesVersions)
{
    auto& manager = start();
    manager.setDevice (fixture.device, fixture.service);
    perform (manager, ids::showAboutBox);

    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    ASSERT_NE (manager.getAboutBox(), nullptr);
    EXPECT_TRUE (manager.getAboutBox()->isParentOf (alert) || alert->isParentOf (manager.getAboutBox()));
    EXPECT_EQ (manager.getAboutBox()->getBounds().getWidth(), 450);
    EXPECT_TRUE (manager.getAboutBox()->getTextLabel().getText().contains ("Firmware Version: 1.1.4"));
}

TEST_F (WindowManagerTest, MainWindowShowsTheBoundDevicesStateAndLetsGoWhenItWent)
{
    auto& manager = start();
    auto* main = dynamic_cast<UI::MainWindow*> (manager.getOpenWindow (WindowManager::mainWindowId));
    ASSERT_NE (main, nullptr);
    auto& bar = main->getMainContent().getControlBar();

    auto bypass = shared::tree::findChildParameter (fixture.state.getChildWithName ("RoomCorrection"), "byps");
    ASSERT_TRUE (bypass.isValid());
    // Switched on before binding, so the button can show it only if the control bar takes over the
    // device's present state and does not just wait for changes.
    bypass.setProperty ("value", 1, nullptr);

    manager.setDevice (fixture.device, fixture.service);
    EXPECT_TRUE (bar.getMixerButton().isVisible());
    EXPECT_TRUE (bar.getBypassButton().getToggleState());

    manager.setDevice ({}, nullptr);
    EXPECT_FALSE (bar.getMixerButton().isVisible());

    // The menu bar is the program's, with the EQ band steps (once the EQ panel has them) under "Navigation".
    for (juce::CommandID id : { ids::nextEqBand, ids::previousEqBand })
    {
        juce::ApplicationCommandInfo info (id);
        info.setInfo ("band " + juce::String (id), {}, "Gui", 0);
        commands.registerCommand (info);
    }

    auto* menuBar = dynamic_cast<juce::MenuBarComponent*> (main->getMenuBarComponent());
    ASSERT_NE (menuBar, nullptr);
    EXPECT_EQ (menuBar->getModel(), &main->getMenuModel());
    const auto navigation = main->getMenuModel().getMenuForIndex (2, "Navigation");
    juce::Array<int> items;

    for (juce::PopupMenu::MenuItemIterator it (navigation); it.next();)
        items.add (it.getItem().itemID);

    EXPECT_EQ (items, juce::Array<int> (ids::nextEqBand, ids::previousEqBand));
}

TEST_F (WindowManagerTest, HandsTheSoundIdNoticesToItsDialoguesOverTheMainWindow)
{
    auto& manager = start();
    manager.setDevice (fixture.device, fixture.service);
    // The node is entered by hand so that the callbacks below, which are called directly, have a
    // server to refer to.
    auto* server = controller.getNodeStateManager().createAndAddNode ({ juce::IPAddress ("127.0.0.1"), 5000 }, 77,
                                                                      maronel::network::NodeType::Server, "MDM");
    ASSERT_NE (server, nullptr);

    manager.onImportStatus (*server, "Profile could not be read");
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "SoundID Reference Profile Import Error");
    EXPECT_EQ (alert->getMessage(), "Profile could not be read");

    manager.onConnectedDevices (*server);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return manager.getSoundIdNotices().getWaitBox() != nullptr
                                                 && manager.getSoundIdNotices().getWaitBox()->isShowing(); }));
}

TEST_F (WindowManagerTest, ShowMeteringWindowOpensTheMeterWindowOnTheBoundDevicesMeters)
{
    auto& manager = start (true);
    manager.setDevice (fixture.device, fixture.service);
    perform (manager, ids::showMeteringWindow);

    auto* window = dynamic_cast<MeterWindow*> (manager.getOpenWindow (WindowManager::meteringWindowId));
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_GT (window->getBridge().getNumMeters(), 0);

    // The device unplugged: its windows clear without complaint.
    testing::internal::CaptureStderr();
    // Only the device is gone here while the service is still passed, unlike the other tests,
    // which drop both. The meters have to clear without trying to build groups for an invalid
    // device; the message searched for in the captured error output would show such an attempt.
    manager.setDevice ({}, fixture.service);
    EXPECT_EQ (manager.getOpenWindow (WindowManager::meteringWindowId), nullptr);
    EXPECT_EQ (testing::internal::GetCapturedStderr().find ("failed meter group creation"), std::string::npos);
}

TEST_F (WindowManagerTest, AlertsGoBeforeTheWindowTheyAreCentredOnAtExit)
{
    // One answered (the helper keeps its window, hidden, until the next) and one still up.
    for (const bool answered : { true, false })
    {
        auto& manager = start();
        perform (manager, ids::showAboutBox);
        auto* alert = waitForAlert();
        ASSERT_NE (alert, nullptr);

        // Closes the alert directly instead of clicking its button, which leaves it hidden but
        // still held by the helper. The other round destroys the manager under an alert that is
        // still modal. In both, no top-level window may remain.
        if (answered)
        {
            alert->exitModalState (0);
            alert->setVisible (false);
        }

        // The sanitizer build reports a use after free here when an alert outlives the main window.
        windows.reset();
        EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0) << (answered ? "answered" : "up");
    }
}
