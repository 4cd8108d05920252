#include "device_server/app/MeterServer.h"
#include "device_server/app/NetworkDeviceServer.h"
#include "device_server/app/RemoteClientApproval.h"
#include "device_server/app/RemoteClientList.h"

#include "shared/model/devices/CommandManager.h"
#include "shared/model/state/StateFile.h"
#include "shared/network/sync/ValueTreeChangeRecords.h"
#include "tests/shared/model/ProfileTestSupport.h"
#include "tests/shared/model/TestClient.h"
#include "tests/support/network/TestNetwork.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace maronel::network;
using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;

namespace
{
    /** The network side of the device server as the application wires it. */
    struct DeviceServer
    {
        DeviceServer (const juce::String& serviceType, RemoteClientApproval::LocalPeerCheck localCheck = {},
                      RemoteClientApproval::Asker asker = {})
            : approval ([this] (const juce::String& address, bool accept) { controller.resolvePendingConnection (address, accept); },
                        std::move (asker), std::move (localCheck)),
              controller (tavra::test::makeControllerConfig (serviceType, 500), { tavra::test::makeUniqueNodeId(), NodeType::Server, "MDM (test)" },
                          [this] (juce::StreamingSocket* s) { return approval.handleConnectionRequest (s); }),
              commands (controller.getMessageClientMap()),
              devices (controller, &commands),
              server (controller)
        {
            server.setDeviceManager (&devices);
            controller.start();
        }

        ~DeviceServer()     { controller.stop(); }

        /** A device with a key and parameters p0..p2, not yet published. */
        static std::unique_ptr<shared::Device> makeDevice (const juce::String& name)
        {
            auto device = std::make_unique<shared::Device>();
            device->tree.setProperty ("name", name, nullptr).setProperty ("uid", name + "-1", nullptr).setProperty ("pid", 14, nullptr);
            juce::ValueTree state ("State");

            for (int i = 0; i < 3; ++i)
                state.appendChild (juce::ValueTree ("param", { { "name", "p" + juce::String (i) }, { "value", 0 } }), nullptr);

            device->tree.appendChild (state, nullptr);
            shared::DeviceManager::assignDeviceKey (device.get());
            return device;
        }

        RemoteClientApproval approval;
        NetworkController controller;
        shared::CommandManager commands;
        shared::DeviceManager devices;
        NetworkDeviceServer server;
    };

    struct DeviceServerTest : public ::testing::Test
    {
        tavra::test::TemporaryFolder folder;
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        const juce::String serviceType = tavra::test::makeUniqueServiceType();
    };

    struct ServerAndClient : public DeviceServerTest
    {
        DeviceServer server { serviceType };
        tavra::test::TestClient client { serviceType, tavra::test::makeUniqueNodeId() };

        juce::ValueTree mirror() const     { return client.getFirstMirror(); }

        void waitForMirror()
        {
            ASSERT_TRUE (pumpMessagesUntil ([this] { return mirror().isValid() && mirror().isEquivalentTo (server.server.getNodeTree()); }, 30000))
                << "mirror:\n" << mirror().toXmlString() << "\nserver:\n" << server.server.getNodeTree().toXmlString();
        }

        int serverConnection()
        {
            auto* node = client.controller.getNodeStateManager().getNode (server.controller.getNodeInfo().id);
            return node != nullptr ? node->getConnectionId() : -1;
        }

        void sendToServer (MaronelBaseMessage& message)
        {
            client.controller.sendMessage (message, TransportMode::TcpToConnection, serverConnection());
        }

        void sendBlock (const juce::MemoryOutputStream& block)
        {
            shared::messages::ValueTreeChangesMessage message;
            message.payload.replaceAll (block.getData(), block.getDataSize());
            sendToServer (message);
        }

        /** Sends a block of one record that sets the property of a node of the mirror. */
        void sendValue (const juce::ValueTree& node, const juce::Identifier& property, const juce::var& value)
        {
            juce::MemoryOutputStream block;
            shared::writeChangeHeader (mirror(), block, shared::ChangeType::propertyChanged, node);
            shared::writePropertyBody (block, property, value);
            sendBlock (block);
        }
    };

    juce::ValueTree parameter (const juce::ValueTree& node, int index)
    {
        return node.getChildWithName ("Devices").getChild (0).getChildWithName ("State").getChild (index);
    }
}

TEST_F (ServerAndClient, AClientReceivesTheWholeTreeWithTheServersVersionAndLaterDevices)
{
    waitForMirror();
    EXPECT_EQ ((juce::int64) mirror()["uid"], server.controller.getNodeInfo().id);
    EXPECT_EQ (mirror().getChildWithName ("Devices")["version"].toString(), "1.3.5");
    EXPECT_EQ (mirror().getChildWithName ("Devices").getNumChildren(), 0);

    auto* first = server.devices.addDevice (DeviceServer::makeDevice ("TAVRA"));
    server.devices.addDevice (DeviceServer::makeDevice ("TAVRA Mini"));
    waitForMirror();
    EXPECT_EQ (mirror().getChildWithName ("Devices").getChild (1)["name"].toString(), "TAVRA Mini");

    server.devices.removeDevice (first);
    waitForMirror();
    EXPECT_EQ (mirror().getChildWithName ("Devices").getNumChildren(), 1);

    // A device without a key is never published.
    auto unkeyed = std::make_unique<shared::Device>();
    unkeyed->tree.setProperty ("name", "No key", nullptr);
    server.server.deviceAdded (unkeyed.get());
    EXPECT_EQ (server.server.getDevicesTree().getNumChildren(), 1);
}

TEST_F (ServerAndClient, AClientChangesValuesButNotStructure)
{
    server.devices.addDevice (DeviceServer::makeDevice ("TAVRA"));
    waitForMirror();

    parameter (mirror(), 1).setProperty ("value", 7, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (int) parameter (server.server.getNodeTree(), 1)["value"] == 7; }, 5000));

    // A block with any record beyond a value applies not at all, its value included.
    juce::MemoryOutputStream block;
    auto state = parameter (mirror(), 0).getParent();
    shared::writeChildAdded (mirror(), block, state, 0, juce::ValueTree ("param"));
    shared::writeChildRemoved (mirror(), block, state, 1);
    shared::writeChangeHeader (mirror(), block, shared::ChangeType::propertyChanged, state.getChild (2));
    shared::writePropertyBody (block, "value", 42);
    sendBlock (block);

    sendValue (state.getChild (2), "value", 43);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return (int) parameter (server.server.getNodeTree(), 2)["value"] == 43; }, 5000));
    EXPECT_EQ (parameter (server.server.getNodeTree(), 0).getParent().getNumChildren(), 3);
    EXPECT_EQ (parameter (server.server.getNodeTree(), 1)["name"].toString(), "p1");
}

TEST_F (ServerAndClient, ACommandReachesItsHandlerWithItsArgumentsAndUnknownOnesAreDropped)
{
    auto* device = server.devices.addDevice (DeviceServer::makeDevice ("TAVRA"));
    const int key = device->tree["key"];
    juce::Array<juce::var> received;
    server.commands.addCommand (*device, 2, "New Profile", [&] (auto& m) { received.add (m.payload); });
    waitForMirror();
    EXPECT_EQ ((int) mirror().getChildWithName ("Devices").getChild (0).getChildWithName ("CMDs").getChild (0)["value"], 2);

    auto send = [this] (int deviceKey, int id, const juce::String& argument)
    {
        shared::messages::DeviceCommandMessage m;
        m.deviceKey = deviceKey;
        m.commandId = id;
        m.payload = juce::Array<juce::var> { argument };
        sendToServer (m);
    };

    send (key + 1000, 2, "no such device");
    send (key, 77, "no such command");
    send (key, 2, "STUDIO");

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! received.isEmpty(); }, 5000));
    pumpMessagesFor (50);
    ASSERT_EQ (received.size(), 1);
    ASSERT_TRUE (received[0].isArray());
    EXPECT_EQ (received[0][0].toString(), "STUDIO");
}

TEST_F (ServerAndClient, MeterDataOfAPublishedDeviceReachesTheMeterClient)
{
    auto owned = DeviceServer::makeDevice ("TAVRA");
    auto& device = *owned;
    MeterServer meters (device, server.devices.getBroadcaster());
    int level = 0;
    meters.addMeterGroup ({ "PRE", 1, -1, { "In 1" } }, [] { return juce::var (juce::Array<juce::var> { 1 }); });
    meters.addMeterGroup ({ "POST", 2, -1, { "Out 1", "Out 2" } }, [&level] { return juce::var (juce::Array<juce::var> { ++level, 65535 }); });
    EXPECT_FALSE (meters.isEnabled());

    server.devices.addDevice (std::move (owned));
    ASSERT_TRUE (meters.isEnabled());
    waitForMirror();

    struct Levels : shared::MeterClient::Listener
    {
        void meterValuesChanged (const juce::Array<juce::var>* values) override    { if (values != nullptr) received.add (juce::var (*values)); }
        juce::Array<juce::var> received;
    } post;

    post.nodeUid = server.controller.getNodeInfo().id;
    post.deviceKey = device.tree["key"];
    post.groupIndex = 1;
    client.meters.addListener (&post);

    // UDP may drop a datagram: send until one arrives.
    ASSERT_TRUE (pumpMessagesUntil ([&] { meters.sendMeters(); pumpMessagesFor (20); return ! post.received.isEmpty(); }, 5000));
    EXPECT_EQ ((int) post.received[0][1], 65535);
    EXPECT_EQ (mirror().getChildWithName ("Devices").getChild (0).getChildWithName ("Meters").getChild (1)["name"].toString(), "POST");

    client.meters.removeListener (&post);
}

TEST_F (ServerAndClient, MeterDataTooBigForADatagramIsDroppedWithoutStoppingTheServer)
{
    auto owned = DeviceServer::makeDevice ("TAVRA");
    MeterServer meters (*owned, server.devices.getBroadcaster());
    juce::Array<juce::var> huge;
    huge.resize (100000);
    meters.addMeterGroup ({ "PRE", huge.size(), -1, {} }, [&huge] { return juce::var (huge); });
    server.devices.addDevice (std::move (owned));
    waitForMirror();

    EXPECT_NO_THROW (meters.sendMeters());
    EXPECT_NO_THROW (meters.sendMeters());
}

TEST_F (DeviceServerTest, AClientFromAnotherMachineIsLetInOnlyAfterTheUserAccepts)
{
    juce::StringArray asked;
    RemoteClientApproval::AnswerCallback pendingAnswer;

    // Every peer counts as another machine here, although all of them come over loopback.
    DeviceServer server (serviceType, [] (juce::StreamingSocket&) { return false; },
                         [&] (const juce::String& address, RemoteClientApproval::AnswerCallback answer)
                         {
                             asked.add (address);
                             pendingAnswer = std::move (answer);
                         });

    tavra::test::TestClient client (serviceType, tavra::test::makeUniqueNodeId());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! asked.isEmpty(); }, 30000));
    pumpMessagesFor (200);
    EXPECT_FALSE (client.getFirstMirror().isValid());

    pendingAnswer (RemoteClientApproval::accept);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return client.getFirstMirror().isValid(); }, 10000));

    auto entry = shared::getRemoteClients().getChild (0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { entry = shared::getRemoteClients().getChild (0); return entry["connected"] == juce::var (true); }, 5000));
    EXPECT_EQ (entry["ipAddress"].toString(), asked[0]);
    EXPECT_EQ (entry["accepted"], juce::var (true));
    EXPECT_EQ (entry["name"].toString(), "Tavra Desktop App");

    {
        // The next connection from that address is let in at once.
        tavra::test::TestClient second (serviceType, tavra::test::makeUniqueNodeId());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return second.getFirstMirror().isValid(); }, 30000));
        EXPECT_EQ (asked.size(), 1);
    }

    // The entry is per address: the client that leaves marks it disconnected.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return shared::getRemoteClients().getChild (0)["connected"] == juce::var (false); }, 5000));
}

TEST_F (DeviceServerTest, ABlockedAddressIsRefusedNowAndLaterWithoutAsking)
{
    juce::StringArray asked;

    DeviceServer server (serviceType, [] (juce::StreamingSocket&) { return false; },
                         [&] (const juce::String& address, RemoteClientApproval::AnswerCallback answer)
                         {
                             asked.add (address);
                             answer (RemoteClientApproval::block);
                         });

    {
        tavra::test::TestClient client (serviceType, tavra::test::makeUniqueNodeId());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return RemoteClientList::lookUpRemoteClient (asked[0]) == RemoteClientList::blocked; }, 30000));
        pumpMessagesFor (300);
        EXPECT_FALSE (client.getFirstMirror().isValid());
    }

    tavra::test::TestClient again (serviceType, tavra::test::makeUniqueNodeId());
    pumpMessagesFor (1500);
    EXPECT_FALSE (again.getFirstMirror().isValid());
    EXPECT_EQ (asked.size(), 1);
    EXPECT_EQ (server.controller.getConnectionCount(), 0);
}

TEST_F (DeviceServerTest, OneAnswerLetsInEveryClientWaitingFromThatAddress)
{
    juce::StringArray asked;
    RemoteClientApproval::AnswerCallback pendingAnswer;
    int sockets = 0;

    DeviceServer server (serviceType, [&] (juce::StreamingSocket&) { ++sockets; return false; },
                         [&] (const juce::String& address, RemoteClientApproval::AnswerCallback answer)
                         {
                             asked.add (address);
                             pendingAnswer = std::move (answer);
                         });

    tavra::test::TestClient first (serviceType, tavra::test::makeUniqueNodeId());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! asked.isEmpty(); }, 30000));

    tavra::test::TestClient second (serviceType, tavra::test::makeUniqueNodeId());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return sockets == 2; }, 30000));
    EXPECT_EQ (asked.size(), 1);

    pendingAnswer (RemoteClientApproval::accept);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return first.getFirstMirror().isValid() && second.getFirstMirror().isValid(); }, 10000));
    EXPECT_EQ (asked.size(), 1);
}
