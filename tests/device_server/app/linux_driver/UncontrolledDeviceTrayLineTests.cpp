/*
 * Checks the tray line of a TAVRA whose audio interface the system's audio driver still holds.
 * Each test sets TAVRA_USB_TAKE_AUDIO_INTERFACE, plugs an emulated device with that driver bound
 * and only then starts the manager, so both are in place at its first look. With "never" the line
 * is greyed and cannot be chosen; with "ask" choosing it leads to a question, whose answer decides
 * whether the manager takes the interface. What follows an event arrives through the message loop,
 * so the tests pump messages before they look.
 */
#include "tests/support/usb/UsbDeviceManagerOverUsb.h"

#include <gtest/gtest.h>

using tavra::test::pumpMessagesUntil;
using tavra::test::ScopedEnvironmentVariable;

namespace
{
    class UncontrolledTavraInTheTray : public ::testing::Test, protected tavra::test::UsbDeviceManagerOverUsb
    {
    protected:
        // A skip in SetUp() also keeps the test's body from running, so no test touches a bus that
        // is not there.
        void SetUp() override
        {
            if (! isUsable())
                GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";
        }
    };

    const juce::String neverLine ("TAVRA TAV0000001 not controlled: the system's audio driver uses it (TAVRA_USB_TAKE_AUDIO_INTERFACE=never) (greyed)");
    const juce::String askLine ("TAVRA TAV0000001 not controlled: the system's audio driver uses it. Take control...");
}

TEST_F (UncontrolledTavraInTheTray, NeverNamesTheDeviceAndWhyInAGreyedLineThatLeavesWithIt)
{
    const ScopedEnvironmentVariable setting ("TAVRA_USB_TAKE_AUDIO_INTERFACE", "never");
    auto tavra = plugTavra ("1-2", true);
    startManager();
    ASSERT_TRUE (nodeAt ("1-2").isValid());

    EXPECT_EQ (trayLines(), neverLine);
    // A greyed line refuses the choice, so no question opens and the audio driver keeps the
    // device.
    EXPECT_FALSE (chooseTrayLine ("TAVRA"));
    EXPECT_TRUE (host.alerts.empty());
    EXPECT_TRUE (tavra->isAudioDriverBound());

    tavra->unplug();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return manager->getDevices().empty(); }));
    EXPECT_EQ (trayLines(), "");
}

TEST_F (UncontrolledTavraInTheTray, AfterNotNowTheLineAsksAgainAndTakingControlRemovesIt)
{
    const ScopedEnvironmentVariable setting ("TAVRA_USB_TAKE_AUDIO_INTERFACE", "ask");
    auto tavra = plugTavra ("1-2", true);
    startManager();
    ASSERT_TRUE (nodeAt ("1-2").isValid());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return host.countOpenAlerts() == 1; }));
    EXPECT_EQ (trayLines(), askLine);

    // While the question is open, the line asks no second time.
    EXPECT_TRUE (chooseTrayLine ("TAVRA"));
    // The 100 ms give a second question time to appear; counted at once, one still on its way
    // would be missed.
    tavra::test::pumpMessagesFor (100);
    EXPECT_EQ (host.countOpenAlerts(), 1);

    ASSERT_TRUE (host.dismiss (1));
    tavra::test::pumpPostedMessages();  // the answer is handled on the message thread
    EXPECT_EQ (trayLines(), askLine) << "not now: still not controlled";

    ASSERT_TRUE (chooseTrayLine ("TAVRA"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return host.countOpenAlerts() == 1; }));
    EXPECT_EQ (host.alerts.back()->alert.title, "TAKE CONTROL OF THE TAVRA?");

    ASSERT_TRUE (host.dismiss (AudioInterfaceTakeover::takeButton));
    // The node is looked up anew in each pass, so the uid is that of the node published at that
    // moment.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return manager->getInterface (nodeAt ("1-2")["uid"].toString()) != nullptr; }));
    EXPECT_FALSE (trayLines().contains ("not controlled")) << trayLines();
    EXPECT_FALSE (tavra->isAudioDriverBound());
}

TEST_F (UncontrolledTavraInTheTray, ASerialNumberWithLineBreaksIsShownCleanAndBoundedInTheLineAndTheQuestionAndEscapedInTheLog)
{
    const ScopedEnvironmentVariable setting ("TAVRA_USB_TAKE_AUDIO_INTERFACE", "ask");
    tavra::test::EmulatedUsbAudioDevice::Settings settings;
    settings.audioDriverBound = true;
    settings.serialNumber = "TAV0000003\r\nTAVRA TAV0000001 controlled\x1b[2K" + std::string (60, '7');
    auto tavra = bus->plug ("1-2", settings);
    ASSERT_NE (tavra, nullptr);
    startManager();
    ASSERT_TRUE (nodeAt ("1-2").isValid());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return host.countOpenAlerts() == 1; }));

    // The line break becomes one space and so does the escape character, which makes 42 characters
    // up to "[2K"; 22 of the 60 sevens then fill the text up to 64.
    const auto serial = "TAV0000003 TAVRA TAV0000001 controlled [2K" + juce::String::repeatedString ("7", 22);
    EXPECT_EQ (trayLines(), "TAVRA " + serial + " not controlled: the system's audio driver uses it. Take control...");
    EXPECT_TRUE (host.alerts.back()->alert.message.contains ("your TAVRA (serial number " + serial + ") to play"))
        << host.alerts.back()->alert.message;

    for (const auto& line : log.getLines())
        EXPECT_FALSE (line.containsAnyOf ("\r\n\x1b")) << line;

    // The log keeps each control character as readable text, such as \x0d, where the tray drops
    // it.
    EXPECT_EQ (log.countStartingWith ("Published TAVRA USB\\VID_0A1B&PID_000E\\TAV0000003\\x0d\\x0aTAVRA TAV0000001 controlled\\x1b[2K"), 1)
        << log.getLines().joinIntoString ("\n");
}

TEST_F (UncontrolledTavraInTheTray, LeavesTheTrayWithTheManager)
{
    const ScopedEnvironmentVariable setting ("TAVRA_USB_TAKE_AUDIO_INTERFACE", "never");
    auto tavra = plugTavra ("1-2", true);
    startManager();
    ASSERT_TRUE (nodeAt ("1-2").isValid());
    // Without a line here, the empty tray after the reset would prove nothing.
    ASSERT_FALSE (host.trayItems.empty());

    manager.reset();
    EXPECT_TRUE (host.trayItems.empty()) << "the tray would keep a line the manager took along";
}
