/*
 * Tests a running device server through real sockets: mirroring of its tree, changes and commands
 * from clients, meter data, approval of other machines, and limits on silent, slow and busy peers.
 * The fixtures hold a configuration folder, a service type and, where wanted, one server with one
 * client. A test typically changes one side and pumps the message loop until the other side shows
 * the result. To show that something was refused, several tests send a valid change after it on
 * the same connection and wait for that one to take effect.
 */
#include "device_server/services/MeterServer.h"
#include "device_server/app/NetworkDeviceServer.h"
#include "device_server/app/RemoteClientApproval.h"
#include "device_server/app/RemoteClientList.h"
#include "tests/device_server/app/DeviceServerFixture.h"

#include "shared/model/devices/CommandManager.h"
#include "shared/model/state/StateFile.h"
#include "shared/network/messages/AnnounceMessage.h"
#include "shared/network/sync/ValueTreeChangeRecords.h"
#include "shared/network/tcp/ReceiveWindow.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/network/RawPeer.h"
#include "tests/support/network/TcpTestSupport.h"
#include "tests/support/network/RemoteMachine.h"
#include "tests/support/network/TestNetwork.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using namespace maronel::network;
using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;
using tavra::test::DeviceServer;

namespace
{
    // GoogleTest builds a new fixture object for each test, so the configuration folder and the
    // service type are not carried from one test to the next. The folder is declared before the
    // environment variable because its path is what the variable is set to.
    struct DeviceServerTest : public ::testing::Test
    {
        tavra::test::TemporaryFolder folder;
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        const juce::String serviceType = tavra::test::makeUniqueServiceType();
    };

    // The client is declared after the server and therefore destroyed first, while the server is
    // still running.
    struct ServerAndClient : public DeviceServerTest
    {
        DeviceServer server { serviceType };
        tavra::test::TestClient client { serviceType, tavra::test::makeUniqueNodeId() };

        // Fetched again on each call, because before the first tree arrives there is no valid
        // mirror to hold on to.
        juce::ValueTree mirror() const     { return client.getFirstMirror(); }

        // Compares whole trees, so it also waits for a change made just before the call. An ASSERT
        // leaves the function it stands in: after a failure here the calling test goes on with its
        // next line.
        void waitForMirror()
        {
            ASSERT_TRUE (pumpMessagesUntil ([this] { return mirror().isValid() && mirror().isEquivalentTo (server.server.getNodeTree()); }))
                << "mirror:\n" << mirror().toXmlString() << "\nserver:\n" << server.server.getNodeTree().toXmlString();
        }

        // Gives -1 while the client knows no node with the server's id, which lets a caller test
        // for a lost server with a check below zero.
        int serverConnection()
        {
            auto* node = client.controller.getNodeStateManager().getNode (server.controller.getNodeInfo().id);
            return node != nullptr ? node->getConnectionId() : -1;
        }

        // The connection is looked up at each send, so the message goes out on the one the client
        // has at that moment.
        void sendToServer (MaronelBaseMessage& message)
        {
            client.controller.sendMessage (message, TransportMode::TcpToConnection, serverConnection());
        }

        // Sends the records as they were written, whatever they contain, so a test can send a
        // block that the server has to refuse.
        void sendBlock (const juce::MemoryOutputStream& block)
        {
            shared::messages::ValueTreeChangesMessage message;
            message.payload.replaceAll (block.getData(), block.getDataSize());
            sendToServer (message);
        }

        /** Sends a block of one record that sets the property of a node of the mirror. */
        void sendValue (const juce::ValueTree& node, const juce::Identifier& property, const juce::var& value)
        {
            // The mirror is used to describe the node and is not changed itself. If the value
            // shows up in the mirror later, it came back from the server.
            juce::MemoryOutputStream block;
            shared::writeChangeHeader (mirror(), block, shared::ChangeType::propertyChanged, node);
            shared::writePropertyBody (block, property, value);
            sendBlock (block);
        }
    };

    /** A frame carrying a client's Announce, as a peer that then reads nothing sends it. */
    std::vector<juce::uint8> announceFrame (juce::int64 nodeId)
    {
        AnnounceMessage announce;
        announce.nodeId = nodeId;
        announce.nodeType = NodeType::ControlClient;
        announce.name = "silent";

        // The frame takes the first packet.size bytes of the packet's data, not the whole buffer.
        Packet packet (1000, Packet::tcpTransport);
        packet.writeMessage (announce);
        return tavra::test::framedBlock (tavra::test::blockWithPayload ({ packet.data.begin(), packet.data.begin() + packet.size }));
    }

    // A failed connect is recorded as a test failure, yet the socket is still returned, so callers
    // never get a null pointer.
    std::unique_ptr<juce::StreamingSocket> connectLocally (NetworkController& server)
    {
        auto socket = std::make_unique<juce::StreamingSocket>();
        EXPECT_TRUE (socket->connect ("127.0.0.1", server.getTcpPort(), tavra::test::waitLimitMs));
        return socket;
    }

    /** The levels a meter client hands to one group's listener. */
    struct Levels : shared::MeterClient::Listener
    {
        // Wrapping the array in a var copies it, so the levels outlive the call. Each entry of
        // received is one message: received[0][1] is the second level of the first message that
        // arrived.
        void meterValuesChanged (const juce::Array<juce::var>* values) override    { if (values != nullptr) received.add (juce::var (*values)); }
        juce::Array<juce::var> received;
    };

    // Works on the server's tree and on a mirror alike, for the first device. With makeDevice,
    // index 1 is the parameter p1. While a part is still absent JUCE returns an invalid tree whose
    // properties read as void, so a polling condition may call this before the device has arrived.
    juce::ValueTree parameter (const juce::ValueTree& node, int index)
    {
        return node.getChildWithName ("Devices").getChild (0).getChildWithName ("State").getChild (index);
    }
}

// Follows one client from the empty tree through two added devices and one removed, comparing the
// whole mirror after each step.
TEST_F (ServerAndClient, AClientReceivesTheWholeTreeWithTheServersVersionAndLaterDevices)
{
    waitForMirror();
    EXPECT_EQ ((juce::int64) mirror()["uid"], server.controller.getNodeInfo().id);
    EXPECT_EQ (mirror().getChildWithName ("Devices")["version"].toString(), "1.3.5");
    EXPECT_EQ (mirror().getChildWithName ("Devices").getNumChildren(), 0);

    // The returned pointer is kept because removeDevice below needs to be told which device goes.
    auto* first = server.devices.addDevice (DeviceServer::makeDevice ("TAVRA"));
    server.devices.addDevice (DeviceServer::makeDevice ("TAVRA Mini"));
    waitForMirror();
    // Child 1 is the second device added, so the mirror keeps the server's order.
    EXPECT_EQ (mirror().getChildWithName ("Devices").getChild (1)["name"].toString(), "TAVRA Mini");

    server.devices.removeDevice (first);
    waitForMirror();
    EXPECT_EQ (mirror().getChildWithName ("Devices").getNumChildren(), 1);

    // A device without a key is never published.
    auto unkeyed = std::make_unique<shared::Device>();
    unkeyed->tree.setProperty ("name", "No key", nullptr);
    // Calls the server's own handler directly, so what is tested is the server and not the device
    // manager. The count stays at 1, which is the TAVRA Mini left from above.
    server.server.deviceAdded (unkeyed.get());
    EXPECT_EQ (server.server.getDevicesTree().getNumChildren(), 1);
}

// A value set in the mirror reaches the server, while a block that also adds or removes children
// does not.
TEST_F (ServerAndClient, AClientChangesValuesButNotStructure)
{
    server.devices.addDevice (DeviceServer::makeDevice ("TAVRA"));
    waitForMirror();

    // Set in the mirror itself, so it travels by the client's ordinary synchronisation and not by
    // a block built by hand.
    parameter (mirror(), 1).setProperty ("value", 7, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (int) parameter (server.server.getNodeTree(), 1)["value"] == 7; }));

    // A block with any record beyond a value applies not at all, its value included.
    juce::MemoryOutputStream block;
    // The State tree that holds the three parameters, reached through one of its children.
    auto state = parameter (mirror(), 0).getParent();
    shared::writeChildAdded (mirror(), block, state, 0, juce::ValueTree ("param"));
    shared::writeChildRemoved (mirror(), block, state, 1);
    shared::writeChangeHeader (mirror(), block, shared::ChangeType::propertyChanged, state.getChild (2));
    shared::writePropertyBody (block, "value", 42);
    sendBlock (block);

    // Follows the refused block on the same TCP connection, which keeps order. Once 43 is seen at
    // the server, the block before it has been dealt with, so the checks below do not run too
    // early.
    sendValue (state.getChild (2), "value", 43);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return (int) parameter (server.server.getNodeTree(), 2)["value"] == 43; }));
    EXPECT_EQ (parameter (server.server.getNodeTree(), 0).getParent().getNumChildren(), 3);
    EXPECT_EQ (parameter (server.server.getNodeTree(), 1)["name"].toString(), "p1");
}

TEST_F (ServerAndClient, ACommandReachesItsHandlerWithItsArgumentsAndUnknownOnesAreDropped)
{
    // The command is registered after the device has been added, so the wait below also shows that
    // a later command reaches the mirror under CMDs.
    auto* device = server.devices.addDevice (DeviceServer::makeDevice ("TAVRA"));
    const int key = device->tree["key"];
    juce::Array<juce::var> received;
    // Keeps the payload of each call, so the number of entries is the number of times the handler
    // ran.
    server.commands.addCommand (*device, 2, "New Profile", [&] (auto& m) { received.add (m.payload); });
    waitForMirror();
    EXPECT_EQ ((int) mirror().getChildWithName ("Devices").getChild (0).getChildWithName ("CMDs").getChild (0)["value"], 2);

    // The device key and the command id are free to choose, so that messages with a wrong one can
    // be sent too.
    auto send = [this] (int deviceKey, int id, const juce::String& argument)
    {
        shared::messages::DeviceCommandMessage m;
        m.deviceKey = deviceKey;
        m.commandId = id;
        m.payload = juce::Array<juce::var> { argument };
        sendToServer (m);
    };

    // The two messages that must be dropped go first. When the valid one has arrived over the same
    // connection, both have already passed through the server.
    send (key + 1000, 2, "no such device");
    send (key, 77, "no such command");
    send (key, 2, "STUDIO");

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! received.isEmpty(); }));
    // Leaves time for a second, unwanted call of the handler to show before the calls are counted.
    pumpMessagesFor (50);
    ASSERT_EQ (received.size(), 1);
    ASSERT_TRUE (received[0].isArray());
    EXPECT_EQ (received[0][0].toString(), "STUDIO");
}

TEST_F (ServerAndClient, MeterDataOfAPublishedDeviceReachesTheMeterClient)
{
    auto owned = DeviceServer::makeDevice ("TAVRA");
    // The move further down hands over ownership and leaves the device where it is in memory, so
    // this reference and the one in the meter server stay valid.
    auto& device = *owned;
    MeterServer meters (device, server.devices.getBroadcaster());
    int level = 0;
    meters.addMeterGroup ({ "PRE", 1, -1, { "In 1" } }, [] { return juce::var (juce::Array<juce::var> { 1 }); });
    // The first level rises with each reading, while the second stays at 65535 and can be checked
    // whichever message gets through first.
    meters.addMeterGroup ({ "POST", 2, -1, { "Out 1", "Out 2" } }, [&level] { return juce::var (juce::Array<juce::var> { ++level, 65535 }); });
    EXPECT_FALSE (meters.isEnabled());

    server.devices.addDevice (std::move (owned));
    // The groups were added before the device was published. The meter server is disabled until
    // then and enabled as soon as addDevice has returned.
    ASSERT_TRUE (meters.isEnabled());
    waitForMirror();

    Levels post;

    // Node, device key and group index together select what this listener receives. Index 1 is
    // POST, the second group added.
    post.nodeUid = server.controller.getNodeInfo().id;
    post.deviceKey = device.tree["key"];
    post.groupIndex = 1;
    client.meters.addListener (&post);

    // UDP may drop a datagram: send until one arrives.
    ASSERT_TRUE (pumpMessagesUntil ([&] { meters.sendMeters(); pumpMessagesFor (20); return ! post.received.isEmpty(); }));
    EXPECT_EQ ((int) post.received[0][1], 65535);
    EXPECT_EQ (mirror().getChildWithName ("Devices").getChild (0).getChildWithName ("Meters").getChild (1)["name"].toString(), "POST");

    // The listener is a local of this test while the client belongs to the fixture and lives
    // longer, so it has to be taken out before the test ends.
    client.meters.removeListener (&post);
}

TEST_F (ServerAndClient, MeterDataTooBigForADatagramIsDroppedWithOneLogLineAndLaterLevelsStillGoOut)
{
    auto owned = DeviceServer::makeDevice ("TAVRA");
    auto& device = *owned;
    MeterServer meters (device, server.devices.getBroadcaster());
    juce::Array<juce::var> levels;
    // A UDP datagram holds less than 65536 bytes, so 100000 levels cannot fit even at one byte
    // each.
    levels.resize (100000);
    // The callback captures the array by reference, so changing levels later changes what the next
    // sendMeters reads.
    meters.addMeterGroup ({ "PRE", levels.size(), -1, {} }, [&levels] { return juce::var (levels); });
    server.devices.addDevice (std::move (owned));
    waitForMirror();

    Levels pre;

    pre.nodeUid = server.controller.getNodeInfo().id;
    pre.deviceKey = device.tree["key"];
    pre.groupIndex = 0;
    client.meters.addListener (&pre);
    // Waits until the server has a group marked as taken, so that the sends below are made with
    // the listener known to it.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return meters.getGroupsTaken() != 0; }));

    // Capturing starts just before the two sends. Both are too big, and one line between them
    // shows that the message is not repeated at each send.
    tavra::test::LogCapture log;
    EXPECT_NO_THROW (meters.sendMeters());
    EXPECT_NO_THROW (meters.sendMeters());
    const auto notSent = "Meter data of device " + device.tree["key"].toString() + " not sent: ";
    EXPECT_EQ (log.countStartingWith (notSent), 1);

    // Two levels fit easily. The oversized data never counted as received, so the first entry to
    // arrive is this one, with 8 in second place.
    levels = { 7, 8 };
    ASSERT_TRUE (pumpMessagesUntil ([&] { meters.sendMeters(); pumpMessagesFor (20); return ! pre.received.isEmpty(); }));
    EXPECT_EQ ((int) pre.received[0][1], 8);
    client.meters.removeListener (&pre);
}

TEST_F (ServerAndClient, AClientsChangeReachesASecondClient)
{
    server.devices.addDevice (DeviceServer::makeDevice ("TAVRA"));
    tavra::test::TestClient second { serviceType, tavra::test::makeUniqueNodeId() };
    waitForMirror();
    // Both clients must hold the tree before the change. Otherwise the second could get the value
    // with its first whole tree and not as a change passed on.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return second.getFirstMirror().isEquivalentTo (server.server.getNodeTree()); }));

    // The change is made in the first client's mirror, so it has to go through the server to reach
    // the second.
    parameter (mirror(), 2).setProperty ("value", 11, nullptr);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return (int) parameter (second.getFirstMirror(), 2)["value"] == 11; }));
    EXPECT_TRUE (second.getFirstMirror().isEquivalentTo (server.server.getNodeTree()));
}

// Clients join at three moments: before a change, after a changed value and after an added device.
// Each must end up with the server's tree as it stands.
TEST_F (ServerAndClient, AClientThatConnectsAfterAChangeGetsTheTreeAsItIsThen)
{
    server.devices.addDevice (DeviceServer::makeDevice ("TAVRA"));
    waitForMirror();

    // Each change is sent out before the next client connects, so only its whole tree can carry it.
    const auto connectAnotherClient = [&]
    {
        // Returned as a pointer and kept by the caller, so the earlier clients stay connected
        // while later ones join.
        auto client = std::make_unique<tavra::test::TestClient> (serviceType, tavra::test::makeUniqueNodeId());
        EXPECT_TRUE (pumpMessagesUntil ([&] { return client->getFirstMirror().isEquivalentTo (server.server.getNodeTree()); }))
            << client->getFirstMirror().toXmlString();
        return client;
    };

    auto second = connectAnotherClient();

    parameter (server.server.getNodeTree(), 1).setProperty ("value", 5, nullptr);
    // When the fixture's client shows the change, the server has sent it. The client created next
    // was not there to receive it.
    waitForMirror();
    auto third = connectAnotherClient();

    server.devices.addDevice (DeviceServer::makeDevice ("Lumo"));
    waitForMirror();
    auto fourth = connectAnotherClient();
}

TEST_F (DeviceServerTest, AClientFromAnotherMachineIsLetInOnlyAfterTheUserAccepts)
{
    // Both locals are declared before the server, whose asker refers to them, so they are
    // destroyed after it.
    juce::StringArray asked;
    RemoteClientApproval::AnswerCallback pendingAnswer;

    // Every peer counts as another machine here, although all of them come over loopback.
    DeviceServer server (serviceType, [] (juce::StreamingSocket& s) { return PeerLocation::ofOtherMachine (s.getHostName()); },
                         [&] (const juce::String& address, RemoteClientApproval::AnswerCallback answer)
                         {
                             asked.add (address);
                             // The answer is put aside and not given at once, which lets the test
                             // look at the client while it is still waiting.
                             pendingAnswer = std::move (answer);
                         });

    tavra::test::TestClient client (serviceType, tavra::test::makeUniqueNodeId());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! asked.isEmpty(); }));
    // Gives a client let in too early the time to receive a tree, so the check that follows means
    // something.
    pumpMessagesFor (200);
    EXPECT_FALSE (client.getFirstMirror().isValid());

    pendingAnswer (RemoteClientApproval::accept);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return client.getFirstMirror().isValid(); }));

    auto entry = shared::getRemoteClients().getChild (0);
    // The entry is fetched again in each round. The mirror can be valid before the entry says
    // connected, so this waits and does not check once.
    ASSERT_TRUE (pumpMessagesUntil ([&] { entry = shared::getRemoteClients().getChild (0); return entry["connected"] == juce::var (true); }));
    EXPECT_EQ (entry["ipAddress"].toString(), asked[0]);
    EXPECT_EQ (entry["accepted"], juce::var (true));
    EXPECT_EQ (entry["name"].toString(), "Tavra Desktop App");

    {
        // The next connection from that address is let in at once.
        tavra::test::TestClient second (serviceType, tavra::test::makeUniqueNodeId());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return second.getFirstMirror().isValid(); }));
        // Still one question: the answer given for the first client covers this one.
        EXPECT_EQ (asked.size(), 1);
    }

    // The entry is per address: the client that leaves marks it disconnected.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return shared::getRemoteClients().getChild (0)["connected"] == juce::var (false); }));
}

// The block has to hold for the waiting client, for a later client and until the stored entry is
// changed.
TEST_F (DeviceServerTest, ABlockedAddressIsRefusedNowAndLaterWithoutAsking)
{
    juce::StringArray asked;

    DeviceServer server (serviceType, [] (juce::StreamingSocket& s) { return PeerLocation::ofOtherMachine (s.getHostName()); },
                         [&] (const juce::String& address, RemoteClientApproval::AnswerCallback answer)
                         {
                             asked.add (address);
                             // Answers from within the asker's own call, unlike the tests that
                             // keep the answer for later, so the approval must cope with an
                             // immediate reply.
                             answer (RemoteClientApproval::block);
                         });

    {
        tavra::test::TestClient client (serviceType, tavra::test::makeUniqueNodeId());
        // Waits for the stored entry and not for the question, since the entry is what decides
        // about the next client.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return RemoteClientList::lookUpRemoteClient (asked[0]) == RemoteClientList::blocked; }));
        pumpMessagesFor (300);
        EXPECT_FALSE (client.getFirstMirror().isValid());
    }

    tavra::test::TestClient again (serviceType, tavra::test::makeUniqueNodeId());
    // Nothing visible is expected here, so the test can merely wait a fixed time, long enough for
    // the client to try to connect.
    pumpMessagesFor (1500);
    EXPECT_FALSE (again.getFirstMirror().isValid());
    // Still one question after the second client, so the stored block answered in the user's
    // place.
    EXPECT_EQ (asked.size(), 1);
    EXPECT_EQ (server.controller.getConnectionCount(), 0);

    // Let in again, the address gets through: the block kept the clients out, not the network.
    RemoteClientList::storeRemoteClient (asked[0], true);
    tavra::test::TestClient accepted (serviceType, tavra::test::makeUniqueNodeId());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return accepted.getFirstMirror().isValid(); }));
    EXPECT_EQ (asked.size(), 1);
}

TEST_F (DeviceServerTest, OneAnswerLetsInEveryClientWaitingFromThatAddress)
{
    juce::StringArray asked;
    RemoteClientApproval::AnswerCallback pendingAnswer;
    // The look-up runs for each socket presented to the approval, so counting its calls shows when
    // the second client has arrived.
    int sockets = 0;

    DeviceServer server (serviceType, [&] (juce::StreamingSocket& s) { ++sockets; return PeerLocation::ofOtherMachine (s.getHostName()); },
                         [&] (const juce::String& address, RemoteClientApproval::AnswerCallback answer)
                         {
                             asked.add (address);
                             pendingAnswer = std::move (answer);
                         });

    tavra::test::TestClient first (serviceType, tavra::test::makeUniqueNodeId());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! asked.isEmpty(); }));

    tavra::test::TestClient second (serviceType, tavra::test::makeUniqueNodeId());
    // Without this wait the count of questions would be 1 simply because the second client had not
    // connected yet.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return sockets == 2; }));
    EXPECT_EQ (asked.size(), 1);

    // A single call of the one stored answer has to release both waiting clients.
    pendingAnswer (RemoteClientApproval::accept);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return first.getFirstMirror().isValid() && second.getFirstMirror().isValid(); }));
    EXPECT_EQ (asked.size(), 1);
}

TEST_F (ServerAndClient, AClientSetsOnlyTheValueOfAnEditableParameterAndNothingElse)
{
    server.devices.addDevice (DeviceServer::makeDevice ("TAVRA"));
    waitForMirror();
    // Set on the server, where it is allowed, to make p2 the parameter that a client may not
    // change. The wait below brings it to the mirror.
    parameter (server.server.getNodeTree(), 2).setProperty ("editable", false, nullptr);
    waitForMirror();

    const auto device = mirror().getChildWithName ("Devices").getChild (0);
    juce::Array<juce::var> list { 1, 2 };

    struct Case { const char* what; juce::ValueTree node; const char* property; juce::var value; };
    // One row for each change to refuse. Some name a property other than value, some give value an
    // unsuitable content, and the last has a good value on a parameter that is not editable.
    const Case refused[] = {
        { "the node id",             mirror(),                                   "uid",     42 },
        { "the server's version",    mirror().getChildWithName ("Devices"),      "version", "9.9.9" },
        { "a device's key",          device,                                     "key",     77 },
        { "a device's name",         device,                                     "name",    "Evil" },
        { "a parameter's name",      parameter (mirror(), 0),                    "name",    "x" },
        { "a new property",          parameter (mirror(), 0),                    "extra",   1 },
        { "a value that is a list",  parameter (mirror(), 0),                    "value",   list },
        { "a text of 400 KB",        parameter (mirror(), 0),                    "value",   juce::String::repeatedString ("x", 400000) },
        { "a value not editable",    parameter (mirror(), 2),                    "value",   5 },
    };

    // A separate copy: a plain ValueTree would refer to the same data and change along with the
    // server.
    const auto before = server.server.getNodeTree().createCopy();
    int sentinel = 100;
    tavra::test::LogCapture log;

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.what);
        sendValue (c.node, c.property, c.value);
        // A permitted change to p1 follows each refused one on the same connection. When it shows
        // on the server, the refused one has been handled. The nine rows send 101 to 109, so no
        // value can be left from the row before.
        sendValue (parameter (mirror(), 1), "value", ++sentinel);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return (int) parameter (server.server.getNodeTree(), 1)["value"] == sentinel; }));
    }

    // The first refusal is written, the others of the minute counted: a client cannot fill the log.
    EXPECT_EQ (log.count ("Changes from 127.0.0.1 refused: a client sets only the value of an editable parameter"), 1);

    auto after = server.server.getNodeTree().createCopy();
    // The permitted changes left p1 at 109. Put back to the 0 that makeDevice gave it, the tree
    // must equal the earlier copy, so any refused change that had got through would show.
    parameter (after, 1).setProperty ("value", 0, nullptr);
    EXPECT_TRUE (after.isEquivalentTo (before)) << after.toXmlString();
}

TEST_F (ServerAndClient, TheWholeTreeGoesOutInOneMessageHoweverLargeItIs)
{
    auto device = DeviceServer::makeDevice ("TAVRA");
    // 300000 repeats of ten characters make 3000000 characters in one property.
    device->tree.setProperty ("blob", juce::String::repeatedString ("0123456789", 300000), nullptr); // 3 MB
    server.devices.addDevice (std::move (device));

    tavra::test::TestClient late (serviceType, tavra::test::makeUniqueNodeId());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return late.getFirstMirror().isValid(); }));
    // Compared as soon as the mirror is valid, without further waiting, so the first tree the
    // client gets must already be complete.
    EXPECT_TRUE (late.getFirstMirror().isEquivalentTo (server.server.getNodeTree()));
}

TEST_F (ServerAndClient, AWholeTreeLargerThanAFrameIsLoggedAndItsClientsAreLetGoToResynchronise)
{
    waitForMirror();
    tavra::test::LogCapture log;

    // Past the frame limit: the change cannot go out, and neither can the whole tree that replaces it.
    auto device = DeviceServer::makeDevice ("TAVRA");
    // Ten characters for each repeat: a tenth of the limit, rounded down, plus 1000 repeats comes
    // to at least 9991 bytes over the limit for this property alone.
    device->tree.setProperty ("blob", juce::String::repeatedString ("0123456789", NetworkController::maximumTcpMessageSize / 10 + 1000), nullptr);
    server.devices.addDevice (std::move (device));

    // The client may have dropped the server's node or may keep it marked as disconnected. The
    // first test comes first because getNode may give null, and then serverConnection() is -1 and
    // the second part is not evaluated.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return serverConnection() < 0 || ! client.controller.getNodeStateManager().getNode (server.controller.getNodeInfo().id)->isConnected(); }));
    // Looks for a fragment anywhere in a line, because the lines hold variable parts besides the
    // fixed words.
    auto logged = [&] (const juce::String& fragment)
    {
        for (const auto& line : log.getLines())
            if (line.contains (fragment))
                return true;
        return false;
    };

    // Polled, as the client can notice the loss before all three lines have been written.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return logged ("Tree changes not sent") && logged ("bytes not sent") && logged ("closed to resynchronise"); }));

    // Smaller again, the server serves a new client as before.
    server.devices.getDevices().back()->tree.removeProperty ("blob", nullptr);
    tavra::test::TestClient late (serviceType, tavra::test::makeUniqueNodeId());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return late.getFirstMirror().isValid(); }));
    EXPECT_TRUE (late.getFirstMirror().isEquivalentTo (server.server.getNodeTree()));
}

TEST_F (DeviceServerTest, AClientThatStopsReadingIsDroppedWhileAReadingOneKeepsUp)
{
    // A server whose connections may hold little unsent: a reader that stops soon passes it.
    tavra::test::LogCapture log;
    // 256 * 1024 is 262144, the number expected in the log line below.
    DeviceServer small (serviceType, {}, {}, [] (auto& config) { config.maximumBacklogBytes = 256 * 1024; });
    auto* device = small.devices.addDevice (DeviceServer::makeDevice ("TAVRA"));

    tavra::test::TestClient reading (serviceType, tavra::test::makeUniqueNodeId());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return reading.getFirstMirror().isValid(); }));

    // This peer sends its announce and then neither reads nor writes, so what the server sends it
    // piles up.
    auto silent = connectLocally (small.controller);
    ASSERT_TRUE (tavra::test::writeAll (*silent, announceFrame (tavra::test::makeUniqueNodeId())));
    // Waits for two nodes as well as two connections: the silent peer must count as an announced
    // client before the tree starts to change.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return small.controller.getConnectionCount() == 2
                                                   && small.controller.getNodeStateManager().getNumNodes() == 2; }));

    int round = 0;

    // The condition does the work here: each round changes the tree once more until the log line
    // appears, and the helper's time limit ends the loop if it never does.
    pumpMessagesUntil ([&]
    {
        if (log.countStartingWith ("Closing connection to 127.0.0.1: more than 262144 bytes") > 0)
            return true;

        // The digit changes from round to round (1, 2, up to 9, then 0), because JUCE reports no
        // change when a property is set to the value it has. Two rounds come to 400000 characters,
        // above the limit, but the system's socket buffers take up some first, so the number of
        // rounds is left open.
        device->tree.setProperty ("blob", juce::String::repeatedString (juce::String (++round % 10), 200000), nullptr);
        pumpMessagesFor (10);
        return false;
    });

    EXPECT_EQ (log.countStartingWith ("Closing connection to 127.0.0.1: more than 262144 bytes"), 1);
    // One connection is left. The check after it shows that it belongs to the client that reads,
    // with its mirror up to date.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return small.controller.getConnectionCount() == 1; }));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return reading.getFirstMirror().isEquivalentTo (small.server.getNodeTree()); }));
}

TEST_F (DeviceServerTest, ASocketThatNeverAnnouncesItselfIsClosedAfterTheDeadline)
{
    tavra::test::LogCapture log;
    DeviceServer server (serviceType, {}, {}, [] (auto& config) { config.announceDeadlineMs = 200; });

    // Taken before connecting, so the measured time includes the server's whole wait and cannot
    // come out shorter than it.
    const auto connected = juce::Time::getMillisecondCounterHiRes();
    auto silent = connectLocally (server.controller);
    // The count is also 0 before the socket is accepted. Waiting for 1 first makes the later 0
    // mean that the connection was closed.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.controller.getConnectionCount() == 1; }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.controller.getConnectionCount() == 0; }));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - connected, 200.0);
    EXPECT_EQ (log.countStartingWith ("Closing connection 42: no announce within 200 ms"), 1);
}

TEST_F (DeviceServerTest, AnotherMachineWaitingForAnAnswerLocksOutNobodyOnThisMachine)
{
    if (! tavra::test::remote::isAvailable())
        GTEST_SKIP() << "needs the test network's second machine";

    juce::StringArray asked;
    // The asker notes the address and never answers, so the remote peers stay waiting for the
    // whole test.
    DeviceServer server (serviceType, {}, [&] (const juce::String& address, auto) { asked.add (address); });

    std::vector<std::unique_ptr<juce::StreamingSocket>> remotePeers;

    // Up to 70 sockets from one address. A connect that fails gives null and is left out, so the
    // test does not depend on all of them.
    for (int i = 0; i < 70; ++i)
        if (auto socket = tavra::test::remote::connect (server.controller.getTcpPort()))
            remotePeers.push_back (std::move (socket));

    // All these sockets share an address, and that leads to one question, not 70.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return asked.size() == 1; }));
    EXPECT_EQ (asked[0], tavra::test::remote::peerAddress);

    tavra::test::TestClient local (serviceType, tavra::test::makeUniqueNodeId());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return local.getFirstMirror().isValid(); }));

    remotePeers.clear();
    // With the remote sockets closed, the one connection left is the local client's.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return server.controller.getConnectionCount() == 1; }));
}

TEST_F (DeviceServerTest, AClientsConnectedMarkIsClearedWhenTheServerStops)
{
    // Stored as accepted beforehand, since this server has no asker that could let the client in.
    RemoteClientList::storeRemoteClient ("127.0.0.1", true);
    DeviceServer server (serviceType, [] (juce::StreamingSocket& s) { return PeerLocation::ofOtherMachine (s.getHostName()); });
    tavra::test::TestClient client (serviceType, tavra::test::makeUniqueNodeId());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return shared::getRemoteClients().getChild (0)["connected"] == juce::var (true); }));

    // The client is still connected at this point, so the mark is cleared by the stop and not by
    // the client leaving. Nothing is pumped before the check, so it must be cleared by the time
    // stop() returns. The fixture's destructor calls stop() once more.
    server.controller.stop();
    EXPECT_EQ (shared::getRemoteClients().getChild (0)["connected"], juce::var (false));
}

// One client sends blocks of 500 value records as fast as the server takes them, far more than it can
// apply (each record costs the message thread time, as a device write does). The server reads that client
// only as fast as its records are applied, so what it makes wait stays short: another client's change
// takes effect after a few of the heavy writer's blocks, however many it has sent.
TEST_F (DeviceServerTest, AHeavyWriterIsSlowedAndAnotherClientsChangesStillTakeEffectSoon)
{
    DeviceServer server (serviceType);
    server.devices.addDevice (DeviceServer::makeDevice ("TAVRA"));
    const auto nodeTree = server.server.getNodeTree();
    const auto heavyTarget = parameter (nodeTree, 0), otherTarget = parameter (nodeTree, 1);

    // At 0.05 ms for each record, a block of 500 keeps the message thread busy for about 25 ms.
    constexpr double recordCostMs = 0.05;
    constexpr int recordsPerBlock = 500;
    constexpr int share = (int) ReceiveWindow::defaultMaximumWork;   // the records one connection may make wait

    // Ahead of another client's change go at most the heavy writer's share, the block in hand and what
    // it sent while the change was on its way: never its backlog.
    constexpr int limit = share + 3 * recordsPerBlock;
    // The listener counts applied records on the message thread and the flood thread counts sent
    // ones. The difference is what still waits somewhere between the two.
    std::atomic<int> heavyApplied { 0 }, heavySent { 0 };
    std::mutex othersLock;
    // Both maps are used by the message thread and the other writer's thread, so they are touched
    // under othersLock until the threads have been joined.
    std::map<int, int> heavyAppliedAtSend, heavyAppliedBefore;   // by the other client's value

    struct CostlyWrites : juce::ValueTree::Listener
    {
        std::function<void (juce::ValueTree&)> onWrite;
        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier&) override  { onWrite (t); }
    } writes;

    writes.onWrite = [&] (juce::ValueTree& changed)
    {
        if (changed == otherTarget)
        {
            const std::lock_guard<std::mutex> guard (othersLock);
            // Notes how many heavy records had been applied when this change took effect. emplace
            // keeps the first entry if a value should be reported twice.
            heavyAppliedBefore.emplace ((int) changed["value"], heavyApplied.load());
        }
        else if (changed == heavyTarget)
        {
            ++heavyApplied;
        }

        // Spins instead of sleeping, since a sleep this short could last much longer than asked
        // and would make the cost of a record uncertain.
        const auto until = juce::Time::getMillisecondCounterHiRes() + recordCostMs;
        while (juce::Time::getMillisecondCounterHiRes() < until) {}
    };

    // In JUCE a listener belongs to the ValueTree object it was added to, so this copy has to
    // live, and be the one used for removal, as long as the listener is wanted.
    auto observed = nodeTree;
    observed.addListener (&writes);

    // Builds one framed message with numRecords changes of the same property. The values count up
    // from first, so each differs from the one before and is reported as a change.
    const auto blockOf = [path = nodeTree] (const juce::ValueTree& target, int first, int numRecords)
    {
        juce::MemoryOutputStream records;

        for (int i = 0; i < numRecords; ++i)
        {
            shared::writeChangeHeader (path, records, shared::ChangeType::propertyChanged, target);
            shared::writePropertyBody (records, "value", first + i);
        }

        shared::messages::ValueTreeChangesMessage message;
        message.payload.replaceAll (records.getData(), records.getDataSize());
        return tavra::test::frameOf (message);
    };

    tavra::test::RawPeer heavy (server.controller.getTcpPort()), other (server.controller.getTcpPort());
    const auto heavyId = tavra::test::makeUniqueNodeId(), otherId = tavra::test::makeUniqueNodeId();
    ASSERT_TRUE (heavy.announce (heavyId) && other.announce (otherId));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return tavra::test::isConnectedNode (server.controller, heavyId)
                                                   && tavra::test::isConnectedNode (server.controller, otherId); }));

    // Everything runs on threads of its own: while the flood lasts the message thread may not come
    // back to the test between messages.
    constexpr int numOther = 20;
    // stopFlood ends the flood and also releases the waits in both writers, stopReading ends the
    // reader, and othersDone tells the test that the other writer has finished.
    std::atomic<bool> stopFlood { false }, stopReading { false }, othersDone { false };

    std::thread reader ([&]
    {
        // Both read what the server sends them (every applied change goes out to every client).
        while (! stopReading)
        {
            heavy.isOpen();
            other.isOpen();
            // The loop runs until stopReading, which is set after both writers have been joined,
            // so reading goes on for as long as they send.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    std::thread flood ([&]
    {
        for (int block = 0; ! stopFlood; ++block)
        {
            // Many times what the server may let wait, and no more: a server that read it all would hold
            // all of it, but not without end.
            tavra::test::waitUntil ([&] { return stopFlood || heavySent - heavyApplied < 20 * share; });

            // The wait above may also end because of stopFlood or its own time limit, so the flag
            // is checked again. Block 0 carries the values 1 to 500, block 1 carries 501 to 1000,
            // and so on without a repeat.
            if (stopFlood || ! heavy.send (blockOf (heavyTarget, block * recordsPerBlock + 1, recordsPerBlock)))
                break;

            // Counted after the send, so heavyApplied can be ahead for a moment. The difference is
            // then negative, which the comparisons take as little waiting.
            heavySent += recordsPerBlock;
        }
    });

    std::thread otherWriter ([&]
    {
        const auto applied = [&] (int value)
        {
            const std::lock_guard<std::mutex> guard (othersLock);
            return heavyAppliedBefore.count (value) > 0;
        };

        const auto atSend = [&] (int value)
        {
            const std::lock_guard<std::mutex> guard (othersLock);
            // Looking up with [] may insert an entry, so even this reading needs the lock.
            return heavyAppliedAtSend[value];
        };

        // The flood has filled what the server lets wait and the sockets beyond: a server that read it
        // all would hold more than the heavy writer's share several times over.
        if (tavra::test::waitUntil ([&] { return stopFlood || (heavyApplied > 0 && heavySent - heavyApplied > 8 * share); }))
        {
            // Each change is sent while the flood goes on, the next once it took effect.
            for (int i = 1; i <= numOther && ! stopFlood; ++i)
            {
                {
                    const std::lock_guard<std::mutex> guard (othersLock);
                    // Noted before the send: records applied between here and the send count
                    // against the limit, which makes the check stricter and not looser.
                    heavyAppliedAtSend[i] = heavyApplied;
                }

                // A block with a single record. p1 starts at 0 and i runs from 1 to 20, so each
                // send is a real change and its value serves as the key in both maps.
                if (! other.send (blockOf (otherTarget, i, 1)))
                    break;

                // One that waits behind more than the limit does not take effect soon: the run ends there.
                tavra::test::waitUntil ([&] { return stopFlood || applied (i) || heavyApplied - atSend (i) > limit; });

                // Not applied means the limit was passed, the flood was stopped or the time ran
                // out. The missing entry then shows in the count checked at the end.
                if (! applied (i))
                    break;
            }

            // Slowed, not cut off: its records go on being applied.
            const int appliedAfterOthers = heavyApplied;
            // Waits for more than one further block, the same margin that the check at the end
            // asks for.
            tavra::test::waitUntil ([&] { return stopFlood || heavyApplied > appliedAfterOthers + recordsPerBlock; });
        }

        stopFlood = true;
        othersDone = true;
    });

    // The test's own thread has to pump here: the messages of both peers are applied on it while
    // the three other threads run.
    const auto finished = pumpMessagesUntil ([&] { return othersDone.load(); });
    // Read before the socket is shut down below, which would end the connection whatever the
    // server did.
    const auto heavyStillConnected = tavra::test::isConnectedNode (server.controller, heavyId);

    // Also set here for the case that pumping gave up before the other writer was done. It
    // releases that thread's waits, so the join can return.
    stopFlood = true;
    otherWriter.join();
    ::shutdown (heavy.socket.getRawSocketHandle(), SHUT_RDWR);
    // The flood thread may be blocked in a send that the server is not reading. The shutdown
    // before this makes that send fail, so the join does not hang.
    flood.join();
    stopReading = true;
    reader.join();
    observed.removeListener (&writes);

    // Asserted after the joins, because leaving the test with a running std::thread object would
    // terminate the program.
    ASSERT_TRUE (finished);

    // For a change sent when 1000 heavy records had been applied, the count at its effect may be
    // at most 1000 + limit. The threads are joined, so no lock is needed.
    for (const auto& [value, applied] : heavyAppliedBefore)
        EXPECT_LE (applied - heavyAppliedAtSend[value], limit) << "change " << value;

    // Fatal, so that the next line finds a last entry. Keys are sorted, which makes rbegin() the
    // final change, number 20.
    ASSERT_EQ (heavyAppliedBefore.size(), (size_t) numOther) << "the other client's changes that took effect";
    EXPECT_GT (heavyApplied.load(), heavyAppliedBefore.rbegin()->second + recordsPerBlock);
    EXPECT_TRUE (heavyStillConnected);
}

// One attacker holds 96 silent sockets from 8 addresses, every waiting place of other machines; the
// machine the user accepted earlier still connects, every time.
TEST_F (DeviceServerTest, AnAcceptedMachineConnectsEveryTimeWhileAnAttackerHoldsEveryWaitingPlaceFromEightAddresses)
{
    if (! tavra::test::remote::isAvailable())
        GTEST_SKIP() << "needs the test network's second machine";

    const auto aliases = tavra::test::remote::addAddresses (8);

    // No addresses means they could not be added on the other machine, so the test is skipped and
    // not failed.
    if (aliases.isEmpty())
        GTEST_SKIP() << "adding addresses to the other machine needs root";

    RemoteClientList::storeRemoteClient (tavra::test::remote::peerAddress, true);

    tavra::test::LogCapture log;
    juce::StringArray asked;
    // A limit of 3600 * 1000 ms is one hour, so silent sockets keep their places for the whole
    // test.
    DeviceServer server (serviceType, {}, [&] (const juce::String& address, auto) { asked.add (address); },
                         [] (auto& config) { config.connectionLimits.silentPendingMs = 3600 * 1000; }); // held, not timed out
    const auto port = server.controller.getTcpPort();
    // Taken from the running configuration, so the expected count below follows the limit if it is
    // changed.
    const auto waitingPlaces = server.controller.getConfig().connectionLimits.maximumPendingRemote;

    std::vector<std::unique_ptr<tavra::test::remote::Socket>> attack;

    for (const auto& alias : aliases)
        for (auto& socket : tavra::test::remote::connectFrom (alias, port, 12))
            attack.push_back (std::move (socket));

    // 8 addresses with 12 sockets each. The arithmetic below relies on all 96 having connected.
    ASSERT_EQ (attack.size(), 96u);
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        // The server closes the sockets it has no place for. When exactly 96 minus the number of
        // places are closed, the rest fill all the waiting places.
        return std::count_if (attack.begin(), attack.end(), [] (auto& s) { return s->isClosedByServer(); }) == 96 - waitingPlaces;
    }));

    // Holds the sockets open, so the second and third attempt are made while the earlier ones are
    // still connected.
    std::vector<std::unique_ptr<juce::StreamingSocket>> accepted;

    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        SCOPED_TRACE (attempt);
        const auto id = tavra::test::makeUniqueNodeId();
        accepted.push_back (tavra::test::remote::connect (port));
        ASSERT_NE (accepted.back(), nullptr);
        // The announce is what turns the connection into a node, which the wait below looks for
        // under this attempt's own id.
        ASSERT_TRUE (tavra::test::writeAll (*accepted.back(), tavra::test::announceFrame (id)));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return tavra::test::isConnectedNode (server.controller, id); }));
    }

    // Three successes alone could hide a refusal that was followed by a retry, so the log is
    // checked as well.
    EXPECT_EQ (log.countStartingWith ("Refusing connection from 198.51.100.2"), 0);
    EXPECT_FALSE (asked.contains (tavra::test::remote::peerAddress)) << "the accepted machine is never asked about";
}
