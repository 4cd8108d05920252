/*
 * Runs a device server with a simulated TAVRA and the control side in one process, connected
 * through real network controllers. The server's device tree is mirrored to the control side,
 * where a filter passes the device to the version check. The check either binds it or, for an
 * outdated server, sends a quit and starts the launcher's program. Nothing moves unless messages
 * are pumped, so the tests wait for each state before checking it. Process starts are recorded
 * through a process-wide hook that must be removed again after each test.
 */
#include "control_app/shell/DeviceServerVersionCheck.h"
#include "control_app/shell/LocalNodeAutoConnect.h"
#include "platform/ProcessStarter.h"
#include "shared/model/devices/NetworkDeviceClient.h"
#include "shared/model/devices/NetworkDeviceFilter.h"
#include "shared/network/discovery/LocalServerFinder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/RecordingDeviceServerHost.h"
#include "tests/support/models/UsbDeviceServer.h"
#include "tests/support/usb/ScopedSimulatedClocks.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tavra::test;

namespace
{
    constexpr juce::uint32 tavraProductId = 14;

    // Takes the place of real process starts: it notes only the program's file name and reports
    // success, so the caller goes on as if the program were running.
    struct RecordingStarter : tavra::platform::ProcessStarter
    {
        bool startProcess (const juce::File& program, const juce::StringArray&) override
        {
            started.add (program.getFileName());
            return true;
        }

        juce::StringArray started;
    };

    /** The control program's side as the application wires it: controller, device mirrors, the
        connection to local servers, the device filter and the version check.
    */
    struct ControlSide
    {
        ControlSide (const juce::String& serviceType, const juce::File& programFolder)
            : controller (makeControllerConfig (serviceType, 500), { makeUniqueNodeId(), maronel::network::NodeType::ControlClient, "Tavra Desktop App" }),
              devices (controller),
              autoConnect (controller.getNodeStateManager()),
              // Never the real server's name: a too old server would be ended by it.
              launcher (programFolder, {}, "TestDeviceServer" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())),
              check (controller, service, launcher)
        {
            check.onBindDevice = [this] (const juce::ValueTree& device) { bound.push_back (device); };
            // Replaces the check's waiting with nothing, so the tests don't spend real time on it.
            check.wait = [] (int) {};
            controller.start();
            // Created last because its callback goes straight into the check, which by then has
            // its own callbacks set.
            filter = std::make_unique<shared::NetworkDeviceFilter> (devices.getConnectedNodesTree(), std::vector<juce::uint32> { tavraProductId },
                                                                    [this] (juce::ValueTree& device) { check.onDeviceTreeChanged (device); });
        }

        ~ControlSide()
        {
            // Removed first, so that no tree change during the stop reaches the check. It also has
            // to go before the members are destroyed, since the bound list its callback can lead
            // to is declared after it and would be destroyed earlier.
            filter.reset();
            controller.stop();
        }

        // Declared first because the members below are built from it, and so destroyed after them.
        maronel::network::NetworkController controller;
        shared::NetworkDeviceClient devices;
        LocalNodeAutoConnect autoConnect;
        shared::ValueModelService service;
        DeviceServerLauncher launcher;
        DeviceServerVersionCheck check;
        std::unique_ptr<shared::NetworkDeviceFilter> filter;
        std::vector<juce::ValueTree> bound;
    };

    struct DeviceServerVersionCheckNetTest : ::testing::Test
    {
        void SetUp() override
        {
            // The skip returns from here, but TearDown still runs, with the server and clocks left
            // null.
            if (! simulator.isUsable())
                GTEST_SKIP() << "cannot load the simulated driver " << SimulatedUsbAudio::findLibrary().getFullPathName();

            // Plugged in before the server is created on the simulator's device list, so the
            // device is there from the start.
            ASSERT_NE (simulator.plug ("tavra", instanceId), nullptr);
            clocks = std::make_unique<ScopedSimulatedClocks> (simulator);
            server = std::make_unique<UsbDeviceServer> (serviceType, UsbDeviceManager::Settings { &simulator.getDeviceList(), false });
            tavra::platform::ProcessStarter::set (&starter);
        }

        void TearDown() override
        {
            // Clears the global pointer before the starter it refers to is destroyed with the
            // fixture.
            tavra::platform::ProcessStarter::set (nullptr);
            // The server works on the simulated device, so it ends before the clocks and the
            // simulator do.
            server.reset();
            clocks.reset();
        }

        /** The server's TAVRA as the control side mirrors it, once the whole device has arrived. */
        juce::ValueTree waitForMirroredDevice (ControlSide& control)
        {
            const auto serverDevice = [this] { return server->server.getDevicesTree().getChild (0); };
            // Looks the node up by the server's id on every call, because the mirrored tree fills
            // gradually and may also hold other servers. Returns an invalid tree until the device
            // is there.
            const auto mirrored = [&]
            {
                for (const auto& node : control.devices.getConnectedNodesTree())
                    if ((juce::int64) node["uid"] == server->controller.getNodeInfo().id)
                        return node.getChildWithName ("Devices").getChild (0);

                return juce::ValueTree();
            };

            // Compares the whole tree, since a device node can be valid while parts of it are
            // still arriving. On a timeout the test goes on with whatever has been mirrored,
            // possibly an invalid tree.
            EXPECT_TRUE (pumpMessagesUntil ([&] { return mirrored().isValid() && mirrored().isEquivalentTo (serverDevice()); }));
            return mirrored();
        }

        TemporaryFolder folder;
        // Points the configuration folder at the temporary one for the whole test. It is declared
        // after the folder, whose path it needs.
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        RecordingDeviceServerHost host;
        SimulatedUsbAudio simulator;
        // Random, like the service type below, so that test runs at the same time don't pick up
        // each other's devices or servers.
        const std::string instanceId = "USB\\SIM\\TAVRA-LINK-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).toStdString();
        const juce::String serviceType = makeUniqueServiceType ("_tl");
        std::unique_ptr<ScopedSimulatedClocks> clocks;
        std::unique_ptr<UsbDeviceServer> server;
        RecordingStarter starter;
        LogCapture log;
    };
}

TEST_F (DeviceServerVersionCheckNetTest, ControlSideBindsTheDeviceOfACurrentServerOnThisMachine)
{
    ControlSide control (serviceType, folder.getFolder());
    const auto device = waitForMirroredDevice (control);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! control.bound.empty(); }));
    // Lets messages already posted run, so that an unwanted start or second bind would show in the
    // checks below.
    pumpPostedMessages();

    EXPECT_TRUE (log.contains ("MDM running: 1.3.5"));
    EXPECT_EQ (control.bound.front(), device);
    // Binding also has to leave the device's value models in the service, here looked up by the id
    // of the first one.
    EXPECT_NE (control.service.getValueModel (device.getChildWithName ("VMs").getChild (0)["vmId"]), nullptr);
    EXPECT_TRUE (starter.started.isEmpty());

    // Something added below the server's tree makes the filter report the device again: no new device.
    server->server.getDevicesTree().getChild (0).getChildWithName ("State").appendChild (juce::ValueTree ("Extra"), nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return device.getChildWithName ("State").getChildWithName ("Extra").isValid(); }));
    pumpPostedMessages();
    // The count is checked only after the added node has arrived and posted messages have run, so
    // a repeated bind would have been seen.
    EXPECT_EQ (control.bound.size(), 1u);
}

TEST_F (DeviceServerVersionCheckNetTest, ControlSideBindsThisUsersServerFromItsRecordWhereDnsSdShowsNone)
{
    TemporaryFolder runtime;
    // The record is published in a folder that only its owner can enter.
    ASSERT_EQ (::chmod (runtime.getFolder().getFullPathName().toRawUTF8(), 0700), 0);
    maronel::network::LocalServerRecord record (runtime.getChildFile (maronel::network::LocalServerRecord::fileName));
    // The record carries the server's id, TCP port and name, from which the finder lets the
    // control side connect without discovery.
    ASSERT_TRUE (record.publish ({ server->controller.getNodeInfo().id, server->controller.getTcpPort(), "MDM (here)" }));

    // The control side browses a service type of its own: DNS-SD never shows it this server.
    ControlSide control (makeUniqueServiceType ("_tn"), folder.getFolder());
    maronel::network::LocalServerFinder finder (control.controller.getNodeStateManager(), record);
    finder.start();

    const auto device = waitForMirroredDevice (control);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! control.bound.empty(); }));
    EXPECT_EQ (control.bound.front(), device);
    // Shows that the connection came from the record: discovery itself has found no server.
    EXPECT_TRUE (control.controller.getServerDiscovery().getServers().empty());
    EXPECT_TRUE (log.contains ("MDM running: 1.3.5"));
}

TEST_F (DeviceServerVersionCheckNetTest, OutdatedServerIsAskedToQuitOverItsOwnConnectionThenReplaced)
{
    juce::Array<int> quitKeys;
    juce::Array<juce::var> quitPayloads;
    // Records key and payload of each quit instead of ending anything, so the server lives on and
    // a second quit would be counted.
    server->commands.addCommand (server->server.getDevicesTree(), shared::CommandManager::quit, "Quit",
                                 [&] (shared::CommandManager::Message& m) { quitKeys.add (m.deviceKey); quitPayloads.add (m.payload); });

    // Another server on this machine that must not hear the command.
    maronel::network::NetworkController otherServer (makeControllerConfig (serviceType, 500), { makeUniqueNodeId(), maronel::network::NodeType::Server, "MDM (other)" });
    shared::CommandManager otherCommands (otherServer.getMessageClientMap());
    int otherQuits = 0;
    otherCommands.addCommand (juce::ValueTree ("Devices"), shared::CommandManager::quit, "Quit", [&] (shared::CommandManager::Message&) { ++otherQuits; });
    otherServer.start();

    ControlSide control (serviceType, folder.getFolder());
    // Puts a file at the launcher's program path. The script never runs, because the starter only
    // records its name.
    ASSERT_TRUE (control.launcher.getProgram().replaceWithText ("#!/bin/sh\n"));
    const auto device = waitForMirroredDevice (control);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! control.bound.empty(); }));
    // The other server must be connected before the quit is sent, or its count of 0 below would
    // prove nothing.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return otherServer.getConnectionCount() > 0; }));

    // The same server as a 1.2.0 would publish it.
    auto outdatedNode = device.getParent().getParent().createCopy();
    // The version belongs to the "Devices" node, the parent of the device. The copy keeps the
    // server's uid, so the quit still goes to the real server.
    outdatedNode.getChildWithName ("Devices").setProperty ("version", "1.2.0", nullptr);
    // Called directly, since the copy is not part of the mirrored tree and the filter never
    // reports it.
    control.check.onDeviceTreeChanged (outdatedNode.getChildWithName ("Devices").getChild (0));

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! quitKeys.isEmpty(); }));
    // The quit is addressed with key -1 and not with the key of the device that led to it.
    EXPECT_EQ (quitKeys, juce::Array<int> (-1));
    EXPECT_TRUE (quitPayloads.getFirst().isVoid()) << "quit takes no payload";
    EXPECT_TRUE (log.contains ("Quiting MDM via command message"));
    EXPECT_EQ (starter.started, juce::StringArray (control.launcher.getProgramName()));
    // Gives a quit sent to the wrong server, or sent twice, time to arrive before the counts are
    // checked.
    pumpPostedMessages();
    EXPECT_EQ (otherQuits, 0);
    EXPECT_EQ (quitKeys.size(), 1);

    // The other server does hear a quit meant for it.
    const auto otherId = otherServer.getNodeInfo().id;
    // The node may not be known yet, or known without a connection, which a negative id shows. The
    // quit needs that connection.
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        auto* node = control.controller.getNodeStateManager().getNode (otherId);
        return node != nullptr && node->getConnectionId() >= 0;
    }));

    // Built by hand with only a uid, a version and one empty device, which is enough for the check
    // to find the server and judge it outdated.
    juce::ValueTree otherNode ("Node");
    otherNode.setProperty ("uid", otherId, nullptr);
    juce::ValueTree otherDevices ("Devices");
    otherDevices.setProperty ("version", "1.2.0", nullptr);
    otherDevices.appendChild (juce::ValueTree ("Device"), nullptr);
    otherNode.appendChild (otherDevices, nullptr);

    // A separate check, so that nothing remembered from the first server's quit affects this one.
    DeviceServerVersionCheck fresh (control.controller, control.service, control.launcher);
    fresh.wait = [] (int) {};
    fresh.onDeviceTreeChanged (otherDevices.getChild (0));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return otherQuits == 1; }));
    // The first server's count stays at 1, so the second quit went only to the server it was meant
    // for.
    EXPECT_EQ (quitKeys.size(), 1);

    // Stopped while the command handler and its counter still exist, as both are destroyed before
    // the controller.
    otherServer.stop();
}
