#include "control_app/shell/DeviceCommandSender.h"
#include "control_app/shell/LocalNodeAutoConnect.h"
#include "shared/model/devices/CommandManager.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/network/TestNetwork.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    /** A device server on this machine that records the firmware-update commands it receives. */
    struct RecordingServer
    {
        RecordingServer (const juce::String& serviceType, const juce::String& name, int deviceKey)
            : controller (makeControllerConfig (serviceType, 500), { makeUniqueNodeId(), maronel::network::NodeType::Server, name }),
              commands (controller.getMessageClientMap())
        {
            juce::ValueTree device ("Device");
            device.setProperty ("key", deviceKey, nullptr);
            commands.addCommand (device, shared::CommandManager::launchDfu, "LaunchDfu", [this] (shared::CommandManager::Message& m)
            {
                received.push_back ({ m.deviceKey, m.payload });
            });
            controller.start();
        }

        ~RecordingServer()  { controller.stop(); }

        /** The server as a client mirrors it: Node {uid} > Devices > Device {key}. */
        juce::ValueTree makeMirroredNode (int deviceKey) const
        {
            juce::ValueTree node ("Node"), devices ("Devices"), device ("Device");
            node.setProperty ("uid", controller.getNodeInfo().id, nullptr);
            device.setProperty ("key", deviceKey, nullptr);
            devices.appendChild (device, nullptr);
            node.appendChild (devices, nullptr);
            return node;
        }

        struct Received { int key; juce::var payload; };

        maronel::network::NetworkController controller;
        shared::CommandManager commands;
        std::vector<Received> received;
    };
}

TEST (DeviceCommandSender, SendsTheCommandOnlyToTheServerThatPublishedTheDevice)
{
    const auto serviceType = makeUniqueServiceType ("_wm");
    constexpr int sharedKey = 0; // every server numbers its devices from 0

    // Named apart: DNS-SD tells services by name.
    RecordingServer own (serviceType, "MDM (own)", sharedKey), other (serviceType, "MDM (other)", sharedKey);
    maronel::network::NetworkController client (makeControllerConfig (serviceType, 500),
                                                { makeUniqueNodeId(), maronel::network::NodeType::ControlClient, "Tavra Desktop App" });
    LocalNodeAutoConnect autoConnect (client.getNodeStateManager());
    client.start();

    const auto isConnected = [&] (const RecordingServer& server)
    {
        auto* node = client.getNodeStateManager().getNode (server.controller.getNodeInfo().id);
        return node != nullptr && node->getConnectionId() >= 0;
    };

    ASSERT_TRUE (pumpMessagesUntil ([&] { return isConnected (own) && isConnected (other); }));
    // The servers act on commands only once the client has announced itself over the connection.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return own.controller.getConnectionCount() > 0 && other.controller.getConnectionCount() > 0; }));

    DeviceCommandSender sender (client);
    // The nodes are held: a device forgets its parents once the root is gone.
    const auto ownNode = own.makeMirroredNode (sharedKey), otherNode = other.makeMirroredNode (sharedKey);
    ASSERT_TRUE (sender.send (ownNode.getChild (0).getChild (0), shared::CommandManager::launchDfu, {}));

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! own.received.empty(); }));
    EXPECT_EQ (own.received.front().key, sharedKey);
    ASSERT_TRUE (own.received.front().payload.isArray());
    EXPECT_EQ (own.received.front().payload.size(), 0);

    // The other server hears a command meant for one of its own devices, and only that one.
    ASSERT_TRUE (sender.send (otherNode.getChild (0).getChild (0), shared::CommandManager::launchDfu, {}));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! other.received.empty(); }));
    pumpPostedMessages();
    EXPECT_EQ (own.received.size(), 1u);
    EXPECT_EQ (other.received.size(), 1u);

    // A device whose server is not connected gets nothing sent.
    juce::ValueTree unknown ("Node");
    unknown.setProperty ("uid", makeUniqueNodeId(), nullptr);
    unknown.appendChild (juce::ValueTree ("Device"), nullptr);
    EXPECT_FALSE (sender.send (unknown.getChild (0), shared::CommandManager::launchDfu, {}));
    EXPECT_FALSE (sender.send (juce::ValueTree ("Device"), shared::CommandManager::launchDfu, {}));

    client.stop();
}
