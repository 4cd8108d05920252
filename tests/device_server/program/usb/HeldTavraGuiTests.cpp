/*
 * Checks what the server does with a TAVRA that the system's audio driver holds: it asks on the
 * display, takes the device, or leaves it alone, as TAVRA_USB_TAKE_AUDIO_INTERFACE says. SetUp()
 * plugs an emulated device before the server starts, and the tests then compare three views of it:
 * the tree a client mirrors, the device's own record of its audio driver, and the windows and log
 * of the server. Two of the tests start the server again in the same set-up, to see whether an
 * answer was remembered.
 */
#include "tests/device_server/program/usb/ServerOverUsb.h"

#include "tests/support/platform/FakeStatusNotifierWatcher.h"
#include "tests/support/platform/PrivateSessionBus.h"

#include <gtest/gtest.h>

using tavra::test::DisplayInput;
using tavra::test::pumpMessagesUntil;
using tavra::test::ServerOverUsb;
using tavra::test::TestClient;

namespace
{
    const std::string question ("TAKE CONTROL OF THE TAVRA?");
    // The line expected in the choices file after TAKE CONTROL: vendor id, product id and serial
    // number, which the log gives as VID_0A1B, PID_000E and TAV0000001. The port 1-2 is not part
    // of it.
    const juce::String tavraKey ("0A1B:000E:TAV0000001");

    /** A TAVRA whose audio-control interface the system's audio driver holds, plugged before the server
        starts, and a client of the server. */
    struct HeldTavra : public ::testing::Test
    {
        void SetUp() override
        {
            if (! usb.isUsable())
                GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";

            ASSERT_TRUE (usb.run.display.isUsable()) << "no display with the XTest extension: run it under scripts/with-test-network.sh";
            tavra = usb.plugTavra ("1-2", true);
            ASSERT_NE (tavra, nullptr);
        }

        // Waits for any valid device, not for its state, because a device that is still held is
        // published without a "State". The client is made anew at each call.
        void startServer (const char* setting)
        {
            ASSERT_TRUE (usb.startServer ({ (juce::String ("TAVRA_USB_TAKE_AUDIO_INTERFACE=") + setting).toStdString() })) << usb.run.serverLog();
            client = usb.connectClientUntil ([] (const juce::ValueTree& d) { return d.isValid(); });
            ASSERT_NE (client, nullptr) << usb.run.serverLog();
        }

        juce::ValueTree device() const      { return ServerOverUsb::deviceOf (*client); }
        // Together with isControlled() this leaves a gap: a device without the held mark whose
        // master volume has not arrived yet is neither. Tests therefore poll for the state they
        // expect.
        bool isBare() const                 { return (bool) device()["audioControlHeld"] && ! device().getChildWithName ("State").isValid(); }
        bool isControlled() const           { return ServerOverUsb::masterVolumeOf (device()).isValid() && ! device().hasProperty ("audioControlHeld"); }

        /** Clicks the question's button (0: TAKE CONTROL, 1: NOT NOW) on the display. */
        void answer (int button)
        {
            // The button positions come from the window found here, so the question has to be on
            // the display before the click. Waiting for it to close afterwards keeps a later
            // search from finding this same window.
            const auto alert = usb.run.waitForWindow (question);
            ASSERT_TRUE (alert.has_value()) << "no question on the display: " << usb.run.serverLog();
            const auto buttons = usb.run.findAlertButtons (*alert, 2);
            ASSERT_EQ (buttons.size(), 2u) << usb.run.savePicture (*alert, "usb-held-question");
            usb.run.display.click (buttons[(size_t) button].x, buttons[(size_t) button].y);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! usb.run.display.findWindow (question).has_value(); }))
                << "the question stayed after the click: " << usb.run.savePicture (*alert, "usb-held-question-stayed");
        }

        /** True when no question comes up for a while after the device was published. */
        bool noQuestionShows() const
        {
            // Absence cannot be waited for, so the question gets half a second to come up before
            // the display is searched.
            tavra::test::pumpMessagesFor (500);
            return ! usb.run.display.findWindow (question).has_value();
        }

        ServerOverUsb usb;
        std::shared_ptr<tavra::test::EmulatedUsbAudioDevice> tavra;
        std::unique_ptr<TestClient> client;
    };
}

TEST_F (HeldTavra, IsAskedAboutOnTheDisplayAndTakingControlIsRememberedForTheNextStart)
{
    startServer ("ask");
    EXPECT_TRUE (isBare()) << device().toXmlString();
    answer (0);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return isControlled(); }, 60000)) << usb.run.serverLog();
    EXPECT_FALSE (tavra->isAudioDriverBound());
    EXPECT_EQ (usb.getChoicesFile().loadFileAsString().trim(), tavraKey);

    // The server quits with the TAVRA plugged: the system's audio driver has it back.
    usb.run.server.signal (SIGTERM);
    ASSERT_EQ (usb.run.server.waitForExit(), std::optional<int> (0)) << usb.run.serverLog();
    EXPECT_TRUE (tavra->isAudioDriverBound());

    // The next start takes it without asking.
    client.reset();
    startServer ("ask");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isControlled(); }, 60000)) << usb.run.serverLog();
    EXPECT_TRUE (noQuestionShows());
    EXPECT_FALSE (tavra->isAudioDriverBound());
    EXPECT_TRUE (usb.run.serverLog().contains ("Took the audio-control interface of USB\\VID_0A1B&PID_000E\\TAV0000001\\1-2"));
}

TEST_F (HeldTavra, NotNowLeavesItToTheSystemsAudioDriverAndTheNextStartAsksAgain)
{
    startServer ("ask");
    answer (1);

    // Gives a wrong takeover time to happen before the checks that nothing changed.
    tavra::test::pumpMessagesFor (300);
    EXPECT_TRUE (isBare());
    EXPECT_TRUE (tavra->isAudioDriverBound());
    // Being bound is not enough by itself, as a driver that was detached and attached again is
    // bound too. The count of 0 shows that it was left in place throughout.
    EXPECT_EQ (tavra->getAudioDriverDisconnects(), 0);
    // NOT NOW leaves no choice behind, which is why the next start has to ask again.
    EXPECT_FALSE (usb.getChoicesFile().existsAsFile());

    usb.run.server.signal (SIGTERM);
    ASSERT_EQ (usb.run.server.waitForExit(), std::optional<int> (0)) << usb.run.serverLog();
    client.reset();
    startServer ("ask");
    EXPECT_TRUE (usb.run.waitForWindow (question).has_value()) << usb.run.serverLog();
}

TEST_F (HeldTavra, NeverLeavesItAloneAndTheTrayMenuSaysSoUntilItLeaves)
{
    // The desktop's tray, on a bus of the test's own.
    tavra::test::PrivateSessionBus bus;
    ASSERT_TRUE (bus.isRunning());
    tavra::test::FakeStatusNotifierWatcher tray (bus.getAddress());
    ASSERT_TRUE (tray.isRunning());

    // Calls usb.startServer() directly, because the fixture's startServer() passes on the one
    // setting and this server also needs the address of the test's bus.
    ASSERT_TRUE (usb.startServer ({ "TAVRA_USB_TAKE_AUDIO_INTERFACE=never", "DBUS_SESSION_BUS_ADDRESS=" + bus.getAddress() }))
        << usb.run.serverLog();
    client = usb.connectClientUntil ([] (const juce::ValueTree& d) { return d.isValid(); });
    ASSERT_NE (client, nullptr) << usb.run.serverLog();
    EXPECT_TRUE (isBare());
    EXPECT_TRUE (noQuestionShows());
    EXPECT_TRUE (tavra->isAudioDriverBound());
    EXPECT_EQ (tavra->getAudioDriverDisconnects(), 0);
    EXPECT_TRUE (usb.run.serverLog().contains ("Tray menu: TAVRA TAV0000001 not controlled: the system's audio driver uses it "
                                               "(TAVRA_USB_TAKE_AUDIO_INTERFACE=never)")) << usb.run.serverLog();

    // The tray menu has a row for the TAVRA ("Open", the TAVRA's line, "Quit") while it is plugged, and
    // none once it left.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! tray.getRegisteredItems().empty(); })) << usb.run.serverLog();
    const auto item = tray.getRegisteredItems().front();

    // Opens the tray menu, measures it and closes it again; 0 means that a step failed. The order
    // of the conditions counts: the search has to fill in menu before waitForStillPicture()
    // dereferences it.
    const auto menuHeight = [&]
    {
        std::optional<DisplayInput::Area> menu;

        if (tray.contextMenu (item, 300, 200) != ""
             || ! pumpMessagesUntil ([&] { return (menu = usb.run.display.findWindow ("menu")).has_value(); })
             || ! usb.run.waitForStillPicture (*menu))
            return 0;

        const auto height = menu->height;
        usb.run.display.moveTo (menu->x + menu->width / 2, menu->y + 1);
        usb.run.display.pressKeys ("Escape");
        // The next call looks for a window of the same name and could otherwise measure this menu
        // while it is closing.
        pumpMessagesUntil ([&] { return ! usb.run.display.findWindow ("menu").has_value(); });
        return height;
    };

    const auto withTavra = menuHeight();
    ASSERT_GT (withTavra, 0) << usb.run.serverLog();

    tavra->unplug();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! device().isValid(); })) << usb.run.serverLog();
    // No exit status after 300 ms means that the server is still running.
    EXPECT_TRUE (usb.run.server.waitForExit (300) == std::nullopt) << "a TAVRA the server never controlled ends nothing";

    const auto without = menuHeight();
    // Needed beside the comparison below: a failed measurement gives 0, which would pass as the
    // smaller menu.
    EXPECT_GT (without, 0);
    EXPECT_LT (without, withTavra) << "the TAVRA's line stayed in the tray menu";
}
