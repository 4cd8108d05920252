/*
 * Takes the TAVRA Mini's device interface through its whole life on a fake device: identity,
 * publishing its tree, polling, a failing device, reading back and destruction. The fixture
 * creates the interface, fills in the node's identity and only then calls init, which reads the
 * device and starts the timer. The tests change the fake's parameters or queue change records, run
 * one poll by calling the timer callback themselves, and look at the node's tree. Errors reach the
 * fixture through a callback that merely collects them.
 */
#include "device_server/models/tavra_mini/TavraMiniUsbDeviceInterface.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/network/controller/NetworkController.h"
#include "tests/support/models/FakeMaronelDevice.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/RecordingDeviceServerHost.h"

#include <gtest/gtest.h>

using tavra::test::FakeMaronelDevice;

namespace
{
    /** A TAVRA Mini interface on the fake device, initialised on a node that carries its identity. */
    struct MiniInterface : public ::testing::Test
    {
        // The default equals the version the interface requires, so init goes all the way; a lower
        // one such as 0.9.9 ends it before anything is published.
        void initialise (const juce::String& version = "1.0.0")
        {
            // The interface has to exist before the node is filled in, since the name and the
            // required version are asked of it.
            mini = std::make_unique<TavraMiniUsbDeviceInterface> (&device, [this] (auto*, const std::exception& e) { errors.push_back (e.what()); });
            // All of this must be in place before init, which compares the versions. The key 7 is
            // also the number under which the tests look up the device's commands.
            node.tree.setProperty ("name", mini->getName(), nullptr).setProperty ("key", 7, nullptr)
                     .setProperty ("version", version, nullptr).setProperty ("minVersion", mini->getRequiredFirmwareVersion(), nullptr);
            mini->init (node, &commands, broadcaster);
        }

        juce::StringArray childTypes() const
        {
            juce::StringArray types;

            for (const auto& child : node.tree)
                types.add (child.getType().toString());

            return types;
        }

        tavra::test::TemporaryFolder folder;
        // Points the configuration folder at the temporary one for the length of a test. It is
        // declared after folder, whose path it needs, and before the members that are built under
        // it.
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        tavra::test::RecordingDeviceServerHost host;
        tavra::test::LogCapture log;
        maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::Server, "MDM (test)" } };
        maronel::network::MessageBroadcaster broadcaster { controller };
        shared::CommandManager commands { controller.getMessageClientMap() };
        shared::Device node;
        FakeMaronelDevice device;
        std::vector<std::string> errors;
        // Declared last so that it is destroyed first: it holds a pointer to device and was given
        // node, commands and broadcaster, which must still be there while it shuts down.
        std::unique_ptr<TavraMiniUsbDeviceInterface> mini;
    };
}

TEST_F (MiniInterface, TakesItsIdentityFromTheDevice)
{
    // Set before initialise because the name is derived from it: the leading maker's word and the
    // spaces go, which leaves TavraMiniTwo.
    device.productName = "MARONEL Tavra Mini Two";
    initialise();

    EXPECT_EQ (mini->getName(), "TavraMiniTwo");
    EXPECT_EQ (mini->getRequiredFirmwareVersion(), "1.0.0");
    EXPECT_EQ (mini->getUsbIds(), 0x0A1B0013);
    EXPECT_EQ (mini->getReleaseNumber(), 0x0100);
    EXPECT_EQ (mini->getDeviceKind(), DeviceKind::vendorRequest);

    // With no device the getters fall back to -1 and 0, and closing must cope with having nothing
    // to close.
    TavraMiniUsbDeviceInterface without (nullptr, {});
    EXPECT_EQ (without.getUsbIds(), -1);
    EXPECT_EQ (without.getReleaseNumber(), 0);
    without.closeDevice();
}

TEST_F (MiniInterface, PublishesItsModelsMetersAndCommandsAndStartsPolling)
{
    initialise();

    EXPECT_EQ (node.tree["serialNumber"].toString(), "TM0001234");
    EXPECT_EQ (childTypes(), juce::StringArray ({ "CMDs", "Meters", "VMs", "Presets", "State" }));

    const auto state = node.tree.getChildWithName ("State");
    juce::StringArray stateTypes;

    for (const auto& child : state)
        stateTypes.add (child.getType().toString());

    EXPECT_EQ (stateTypes, juce::StringArray ({ "RoomCorrection", "Routers", "Outputs", "Profiles" }));
    EXPECT_TRUE (state.getChildWithName ("RoomCorrection").getChildWithName ("MasterInput").isValid());
    EXPECT_EQ (state.getChildWithName ("Routers").getChild (0)["name"].toString(), "DSP Router");

    const auto meters = node.tree.getChildWithName ("Meters");
    ASSERT_EQ (meters.getNumChildren(), 2);
    EXPECT_EQ (meters.getChild (0)["name"].toString(), "Pre PPM");
    EXPECT_EQ (meters.getChild (0).getNumChildren(), 2);
    EXPECT_EQ (meters.getChild (1)["name"].toString(), "Post PPM");
    EXPECT_EQ (meters.getChild (1).getChild (2)["name"].toString(), "SUB");

    for (const int id : { 2, 3, 4, 5, 6, 7, 13 })
        EXPECT_TRUE (commands.hasCommand (7, id)) << id;

    EXPECT_FALSE (commands.hasCommand (7, 0)) << "the TAVRA Mini has no preset commands";
    EXPECT_TRUE (mini->getSynchroniser().isTimerRunning());
    EXPECT_TRUE (errors.empty());
}

TEST_F (MiniInterface, OldFirmwareLeavesTheNodeBareAndOffersTheUpdate)
{
    initialise ("0.9.9");

    // The serial number is filled in even when the firmware is refused, so the device can still be
    // told apart while its node has no children.
    EXPECT_EQ (node.tree["serialNumber"].toString(), "TM0001234");
    EXPECT_TRUE (childTypes().isEmpty());
    EXPECT_EQ (host.countOpenAlerts(), 1);
    EXPECT_EQ (host.alerts[0]->alert.title, "Tavra Firmware Update Required");
    EXPECT_FALSE (mini->getSynchroniser().isTimerRunning());
    EXPECT_FALSE (commands.hasCommand (7, 13));
}

TEST_F (MiniInterface, AFailingChangeReadStopsPollingOnceWithOneError)
{
    initialise();
    device.failing = true;

    // One failed poll reports once and stops the timer; otherwise the same error would come back
    // on every tick.
    mini->getSynchroniser().timerCallback();
    EXPECT_EQ (errors.size(), 1u);
    EXPECT_FALSE (mini->getSynchroniser().isTimerRunning());

    // The device manager stops the interface when it hears of the error.
    log.clear();
    mini->stop();
    EXPECT_TRUE (log.contains ("Tavra Mini Stopping"));
}

TEST_F (MiniInterface, ATickDrainsTheQueueIntoTheModels)
{
    initialise();
    // The fake's key is group, index, parameter, while queueChange takes group, parameter, index:
    // both lines mean parameter 10 of group 5.
    device.parameters[{ 5, 0, 10 }] = { 1 };
    device.queueChange (5, 10, 0);
    device.queueChange (7, 99, 0); // nobody's
    device.queueEnd();
    const auto readsBefore = device.changeReads;

    mini->getSynchroniser().timerCallback();

    // Three reads in one tick: the two change records and the end marker that stops the loop. A
    // record no model claims does not end the draining.
    EXPECT_EQ (device.changeReads - readsBefore, 3);
    const auto mono = node.tree.getChildWithName ("State").getChildWithName ("RoomCorrection").getChildWithName ("MasterInput").getChild (0);
    EXPECT_EQ ((int) mono["value"], 1);
}

TEST_F (MiniInterface, GoingAwayStopsPollingAndAsksTheServerToQuit)
{
    initialise();
    mini.reset();

    EXPECT_TRUE (log.contains ("Tavra Mini Stopping"));
    EXPECT_TRUE (log.contains ("~TavraMiniUsbDeviceInterface()"));
    EXPECT_EQ (host.quitRequests, 1);

    // The tree outlives the interface; a client's write then reaches nobody.
    device.writes.clear();
    // Property changes reach a tree's listeners at once, so a model still listening after the
    // interface has gone would show up here as a write.
    node.tree.getChildWithName ("State").getChildWithName ("Outputs").getChild (0).getChild (1).setProperty ("value", 1, nullptr);
    EXPECT_TRUE (device.writes.empty());
}

TEST_F (MiniInterface, ReadingTheDeviceBackBringsWhatItHoldsIntoTheTreeAndSaysWhenAReadWentUnanswered)
{
    initialise();
    const auto state = node.tree.getChildWithName ("State");
    const auto trimOfL = shared::tree::findChildParameter (state.getChildWithName ("Outputs").getChildWithProperty ("outputId", 1), "Trim");
    ASSERT_TRUE (trimOfL.isValid());

    // The device holds -3 dB (8.8 fixed point) in output L's trim, and has queued no change record of it.
    device.parameters[{ 2, 0, 2 }] = { 0x00, 0xfd, 0xff, 0xff };
    // Guards the test: if the tree held -3 already, the check after the read-back would prove
    // nothing.
    ASSERT_NE ((double) trimOfL["value"], -3.0);

    EXPECT_EQ (DeviceReadBack::readAgain (state), std::optional<bool> (true));
    EXPECT_EQ ((double) trimOfL["value"], -3.0);

    // A read the device does not answer leaves the tree's value, which then is not known to be the device's.
    device.parameters[{ 2, 0, 2 }] = { 0x00, 0xfe, 0xff, 0xff };
    // The device now holds 0xFE00 = -512 / 256 = -2 dB, but the read fails, so the tree keeps -3
    // and the result turns false.
    device.failingParameterReads = true;
    EXPECT_EQ (DeviceReadBack::readAgain (state), std::optional<bool> (false));
    EXPECT_EQ ((double) trimOfL["value"], -3.0);
}
