#include "device_server/models/UsbDeviceManager.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/usb/OtherProgramUsbfsFile.h"
#include "tests/support/usb/UsbDeviceManagerOverUsb.h"
#include "shared/model/tree/TreeIds.h"

#include <gtest/gtest.h>

using tavra::test::EmulatedUsbBus;
using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;
using tavra::test::ScopedEnvironmentVariable;

namespace
{
    constexpr const char* tavraKey = "0A1B:000E:TAV0000001";

    /** The device server's device manager over the driver the binding picks for a TAVRA on the emulated bus
        (the Linux driver library), with a recording host for its alerts, in folders of the test's own. */
    class DeviceServerOverUsb : public ::testing::Test, protected tavra::test::UsbDeviceManagerOverUsb
    {
    protected:
        void SetUp() override
        {
            if (! EmulatedUsbBus::isAvailable())
                GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";

            ASSERT_EQ (devices->getDriver().getLibraryFile().getFileName(), "libtavra_usbaudio_linux.so");
        }

        /** The published node of the device at a port, once there is one. */
        juce::ValueTree nodeAt (const std::string& sysName)
        {
            const auto found = UsbDeviceManagerOverUsb::nodeAt (sysName);

            if (! found.isValid())
                ADD_FAILURE() << "no device published at " << sysName << "; the log:\n" << log.getLines().joinIntoString ("\n");

            return found;
        }

        bool hasControls (const juce::String& uid) const  { return manager->getInterface (uid) != nullptr; }
    };

    juce::ValueTree masterVolume (const juce::ValueTree& device)
    {
        return shared::tree::findChildParameter (device.getChildWithName ("State").getChildWithName ("Outputs").getChild (0), "Vol");
    }
}

TEST_F (DeviceServerOverUsb, PublishesAnEmulatedTavraWithItsControlsAndFollowsItsFrontPanel)
{
    auto tavra = plugTavra ("1-2", false);
    startManager();

    const auto node = nodeAt ("1-2");
    ASSERT_TRUE (node.isValid());
    EXPECT_EQ (node["name"].toString(), "TAVRA");
    EXPECT_EQ (node["uid"].toString(), "USB\\VID_0A1B&PID_000E\\TAV0000001\\1-2");
    EXPECT_FALSE (node.hasProperty (UsbDeviceManager::audioControlHeldId));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return masterVolume (node).isValid(); }));
    EXPECT_TRUE (host.alerts.empty());

    // The master volume turned at the device to -20 dB (-5120/256, as the control sends it): its change
    // record, polled over usbfs, brings that value to the tree.
    ASSERT_NE ((double) masterVolume (node)["value"], -20.0);
    tavra->command ("set", "15 2 0 00ecffff");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (double) masterVolume (node)["value"] == -20.0; }))
        << "the master volume is " << masterVolume (node)["value"].toString();
}

TEST_F (DeviceServerOverUsb, AHeldTavraIsPublishedBareAndTheUserIsAsked)
{
    auto tavra = plugTavra ("1-2", true);
    startManager();

    const auto node = nodeAt ("1-2");
    ASSERT_TRUE (node.isValid());
    EXPECT_EQ (node["name"].toString(), "TAVRA");
    EXPECT_TRUE ((bool) node[UsbDeviceManager::audioControlHeldId]);
    EXPECT_FALSE (node.getChildWithName ("State").isValid());
    EXPECT_FALSE (hasControls (node["uid"].toString()));

    ASSERT_TRUE (pumpMessagesUntil ([&] { return host.countOpenAlerts() == 1; }));
    const auto& question = host.alerts.back()->alert;
    EXPECT_EQ (question.title, "TAKE CONTROL OF THE TAVRA?");
    EXPECT_TRUE (question.message.contains ("USB audio then stops on this computer")) << question.message;
    EXPECT_EQ (question.buttons, juce::StringArray ({ "TAKE CONTROL", "NOT NOW" }));

    // Not now: the system's audio driver keeps it, and the device server keeps asking another time.
    ASSERT_TRUE (host.dismiss (1));
    pumpMessagesFor (200);
    EXPECT_TRUE (tavra->isAudioDriverBound());
    EXPECT_FALSE (hasControls (node["uid"].toString()));
    EXPECT_FALSE (choices.existsAsFile());
}

TEST_F (DeviceServerOverUsb, TakingControlPublishesTheTavraInFullRemembersItAndGivesItBackOnQuitting)
{
    auto tavra = plugTavra ("1-2", true);
    startManager();
    ASSERT_TRUE (nodeAt ("1-2").isValid());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return host.countOpenAlerts() == 1; }));

    ASSERT_TRUE (host.dismiss (AudioInterfaceTakeover::takeButton));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return masterVolume (nodeAt ("1-2")).isValid(); }));
    const auto node = nodeAt ("1-2");
    EXPECT_FALSE (node.hasProperty (UsbDeviceManager::audioControlHeldId));
    EXPECT_FALSE (tavra->isAudioDriverBound());
    EXPECT_EQ (choices.loadFileAsString().trim(), tavraKey);

    manager.reset();
    EXPECT_TRUE (tavra->isAudioDriverBound()) << "the device server quit: the system's audio driver has it back";
}

namespace
{
    struct Decision
    {
        const char* what;
        const char* setting;
        bool chosenBefore;
        bool taken;
    };

    void PrintTo (const Decision& decision, std::ostream* os)   { *os << decision.what; }

    class HeldTavraDecisions : public DeviceServerOverUsb, public ::testing::WithParamInterface<Decision> {};
}

TEST_P (HeldTavraDecisions, TakeItOrLeaveItBareWithoutAsking)
{
    const auto& decision = GetParam();
    const ScopedEnvironmentVariable setting ("TAVRA_USB_TAKE_AUDIO_INTERFACE", decision.setting);

    if (decision.chosenBefore)
        choices.replaceWithText (juce::String (tavraKey) + "\n");

    auto tavra = plugTavra ("1-2", true);
    startManager();

    if (decision.taken)
        ASSERT_TRUE (pumpMessagesUntil ([&] { return masterVolume (nodeAt ("1-2")).isValid(); }));
    else
        ASSERT_TRUE ((bool) nodeAt ("1-2")[UsbDeviceManager::audioControlHeldId]);

    pumpMessagesFor (100);
    EXPECT_TRUE (host.alerts.empty());
    EXPECT_EQ (tavra->isAudioDriverBound(), ! decision.taken);
    EXPECT_EQ (choices.existsAsFile(), decision.chosenBefore) << "a setting is no choice of the user's";
}

INSTANTIATE_TEST_SUITE_P (
    SettingAndChoice, HeldTavraDecisions,
    ::testing::Values (Decision { "asked before, the user chose to take it", "ask", true, true },
                       Decision { "always", "always", false, true },
                       Decision { "never, whatever the user chose", "never", true, false }),
    [] (const auto& info) { return std::string (info.param.setting); });

TEST_F (DeviceServerOverUsb, AHeldTavraUnpluggedTakesItsNodeAndItsQuestionAlong)
{
    auto tavra = plugTavra ("1-2", true);
    startManager();
    ASSERT_TRUE (nodeAt ("1-2").isValid());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return host.countOpenAlerts() == 1; }));

    tavra->unplug();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return manager->getDevices().empty() && host.countOpenAlerts() == 0; }));
}

// Another program holds the TAVRA's audio-control interface (usbfs refuses the claim; no kernel driver to take
// it from). The TAVRA is published bare and said to be held, in its node and the tray: no values (none could
// be read, so none is guessed) and no refusal of a write that never reached it. Once the program lets go, the
// device is read and published in full, with the value it really has.
TEST_F (DeviceServerOverUsb, ATavraAnotherProgramHoldsIsShownHeldWithoutValuesUntilItIsFree)
{
    auto tavra = plugTavra ("1-2", false);
    tavra->command ("set", "15 2 0 00f6ffff"); // the master volume at -10 dB on the device
    tavra::test::OtherProgramUsbfsFile other (EmulatedUsbBus::getShared().getDeviceNode ("1-2"));
    ASSERT_EQ (other.claim (0), 0);
    startManager();

    auto node = nodeAt ("1-2");
    ASSERT_TRUE (node.isValid());
    EXPECT_TRUE ((bool) node[shared::treeIds::heldByOtherProgram]);
    EXPECT_FALSE (node.getChildWithName ("State").isValid());
    EXPECT_FALSE (hasControls (node["uid"].toString()));
    EXPECT_FALSE (node.hasProperty (shared::treeIds::refusal));
    EXPECT_EQ (trayLines(), "TAVRA TAV0000001 not controlled: held by another program (greyed)");
    EXPECT_TRUE (host.alerts.empty()) << "nothing to take: nothing to ask";
    pumpMessagesFor (UsbDeviceManager::heldRetryMs + 200);
    EXPECT_FALSE (node.getChildWithName ("State").isValid()) << "still held: still no values";

    ASSERT_EQ (other.release (0), 0);
    other.close();
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        node = UsbDeviceManagerOverUsb::nodeAt ("1-2");
        return masterVolume (node).isValid();
    }));
    EXPECT_FALSE (node.hasProperty (shared::treeIds::heldByOtherProgram));
    EXPECT_EQ ((double) masterVolume (node)["value"], -10.0);
    EXPECT_FALSE (trayLines().contains ("held by another program")) << trayLines();
    EXPECT_FALSE (node.hasProperty (shared::treeIds::refusal));
}
