/*
 * Runs a server and a client in one process and checks what passes between them over the network.
 * Most tests change one side, pump the message loop until the other side shows the effect, then
 * compare trees or recorded calls. The server's node tree is the source: the client's mirror
 * copies it, value edits travel back, and structure edits from the client are not taken over.
 * Device filter, meter listeners and message handler all sit on the client side, and the tests
 * that need a settled starting point call waitForMirror() first.
 */
#include "tests/support/models/TestClient.h"
#include "TestDeviceServer.h"
#include "tests/support/network/TestNetwork.h"
#include "tests/support/network/ValueTreeTestTrees.h"
#include "tests/support/MessageLoop.h"

#include "shared/model/devices/NetworkDeviceFilter.h"
#include "shared/network/messages/SoundIdConnectedDevicesMessage.h"
#include "shared/network/messages/SoundIdImportProfileMessage.h"
#include "shared/network/messages/SoundIdMeasureMessage.h"

#include <gtest/gtest.h>

using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;
using namespace maronel::network;

namespace
{
    /** A server and a client on one service type of their own, the client mirroring the server. */
    struct ServerAndClient : public ::testing::Test
    {
        // Declared first because both node initialisers below read it and members are built in
        // declaration order. Server and client have to share this one string, while each gets a
        // node id of its own.
        const juce::String serviceType = tavra::test::makeUniqueServiceType();
        tavra::test::TestDeviceServer server { serviceType, tavra::test::makeUniqueNodeId() };
        tavra::test::TestClient client { serviceType, tavra::test::makeUniqueNodeId() };

        juce::ValueTree mirror() const { return client.getFirstMirror(); }

        // isEquivalentTo compares type, properties and children by content, which is what is
        // wanted here, as the mirror is a separate tree and operator== would compare identity.
        // Until the first mirror exists the tree is invalid and the answer is false.
        bool mirrorEqualsServer() const
        {
            return mirror().isValid() && mirror().isEquivalentTo (server.nodeTree);
        }

        // Returns void because ASSERT_TRUE leaves the function it stands in with a plain return. A
        // timeout therefore ends this helper and marks the test failed, but the calling test body
        // carries on.
        void waitForMirror()
        {
            ASSERT_TRUE (pumpMessagesUntil ([this] { return mirrorEqualsServer(); }))
                << "mirror:\n" << mirror().toXmlString() << "\nserver:\n" << server.nodeTree.toXmlString();
        }

        INode* serverNodeOnClient()
        {
            return client.controller.getNodeStateManager().getNode (server.getNodeId());
        }
    };

    // Each step returns an invalid tree when a child is missing or the index is out of range, so a
    // wrong path yields an invalid parameter that reads as void and does not crash.
    juce::ValueTree parameter (const juce::ValueTree& node, int device, int index)
    {
        return node.getChildWithName ("Devices").getChild (device).getChildWithName ("State").getChild (index);
    }

    struct RecordingSoundIdHandler : shared::SoundIdUiMessageHandler
    {
        void onMeasurementRequest (INode&, int token) override                         { calls.add ("measure " + juce::String (token)); }
        void onImportProfileRequest (INode&, const juce::String& name, int token) override { calls.add ("import " + name + " " + juce::String (token)); }
        void onImportStatus (INode&, const juce::String& text) override                { calls.add ("status " + text); }
        void onConnectedDevices (INode&) override                                      { calls.add ("devices"); }
        void onExportAborted (INode&, const juce::String& reason) override             { calls.add ("aborted " + reason); }
        juce::StringArray calls;
    };

    struct Levels : shared::MeterClient::Listener
    {
        void meterValuesChanged (const juce::Array<juce::var>* values) override
        {
            // A null pointer is stored as a void var, so a call without values still adds an entry
            // and can be told apart from no call at all.
            received.add (values != nullptr ? juce::var (*values) : juce::var());
        }

        juce::Array<juce::var> received;
    };
}

TEST_F (ServerAndClient, TheClientReceivesTheWholeTreeAndFollowsAThousandRandomEdits)
{
    server.addDevice ("TAVRA", 14, 20);
    waitForMirror();

    tavra::test::RandomTreeEditor editor (server.getDevicesTree().getChild (0), 7);

    for (int i = 0; i < 1000; ++i)
    {
        editor.edit();

        // True for i = 24, 49, ... 999, so the loop pumps 40 times, after every 25 edits, and the
        // last batch is pumped as well. Without these pauses all the edits would pile up before
        // the first flush.
        if (i % 25 == 24)
            pumpMessagesFor (5); // property and structure changes mixed within each 50 ms window
    }

    waitForMirror();
}

TEST_F (ServerAndClient, ClientEditsReachTheServerCoalescedAndTheEchoDoesNotLoop)
{
    server.addDevice ("TAVRA", 14);
    waitForMirror();

    struct Values : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& p) override   { if (p == juce::Identifier ("value")) seen.add (t["value"]); }
        juce::Array<juce::var> seen;
    } serverValues;

    // JUCE registers a listener with this ValueTree object and not with the node it refers to, so
    // the variable has to live until the last check. A temporary would take the listener with it.
    auto serverParameter = parameter (server.nodeTree, 0, 1);
    serverParameter.addListener (&serverValues);

    auto clientParameter = parameter (mirror(), 0, 1);

    // Each of the 100 values differs from the one before, so none of the writes is dropped as
    // unchanged. The loop does not pump messages, which lets the edits gather into one block.
    for (int i = 1; i <= 100; ++i)
        clientParameter.setProperty ("value", i, nullptr);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return (int) serverParameter["value"] == 100; }));
    pumpMessagesFor (400); // the echo comes back; nothing may go out again

    EXPECT_LE (serverValues.seen.size(), 2); // one window, or two when a flush fell inside the loop
    EXPECT_EQ (serverValues.seen.getLast(), juce::var (100));
    // An echo that was sent out again would keep adding blocks during the 400 ms of pumping above
    // and exceed this limit.
    EXPECT_LE (server.blocksReceived.load(), 2);
    EXPECT_EQ ((int) clientParameter["value"], 100);
    EXPECT_TRUE (mirrorEqualsServer());

    serverParameter.removeListener (&serverValues);
}

TEST_F (ServerAndClient, AClientCannotChangeTheStructureOfTheServersTree)
{
    server.addDevice ("TAVRA", 14);
    waitForMirror();
    // A deep copy is needed: a plain ValueTree copy refers to the same node and would change along
    // with the server's tree.
    const auto before = server.nodeTree.createCopy();

    // A block written against the mirror: add a node, remove one, and set a value.
    juce::MemoryOutputStream block;
    auto state = mirror().getChildWithName ("Devices").getChild (0).getChildWithName ("State");
    shared::writeChildAdded (mirror(), block, state, 0, juce::ValueTree ("param"));
    shared::writeChildRemoved (mirror(), block, state, 1);
    // The value change is written last, so seeing it on the server is the sign that the two
    // structure changes ahead of it in the block have been dealt with.
    shared::writeChangeHeader (mirror(), block, shared::ChangeType::propertyChanged, state.getChild (2));
    shared::writePropertyBody (block, "value", 42);

    shared::messages::ValueTreeChangesMessage message;
    message.payload = block.getMemoryBlock();
    client.controller.sendMessage (message, TransportMode::TcpToConnection, serverNodeOnClient()->getConnectionId());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return (int) parameter (server.nodeTree, 0, 2)["value"] == 42; }));

    // Starts from the state before the block and applies the value alone. An added or removed
    // child that got through would make the comparison below fail.
    auto expected = before.createCopy();
    parameter (expected, 0, 2).setProperty ("value", 42, nullptr);
    EXPECT_TRUE (server.nodeTree.isEquivalentTo (expected));
}

TEST_F (ServerAndClient, TheDeviceFilterPicksTheFirstSupportedDeviceAndFollowsItsRemoval)
{
    juce::Array<juce::ValueTree> reported;
    // Created before the server has any device, so the filter has to find its match through tree
    // changes. The low 16 bits of the ids are 0x000e = 14 and 0x0013 = 19.
    shared::NetworkDeviceFilter filter (client.devices.getConnectedNodesTree(),
                                        { 0x1234000eu, 0x12340013u },
                                        [&] (juce::ValueTree& device) { reported.add (device); });

    // 99 matches neither id, so this device, though first in the list, has to be passed over for
    // the one with 0x13.
    server.addDevice ("Other", 99);
    auto supported = server.addDevice ("TAVRA Mini", 0x13);
    waitForMirror();

    ASSERT_FALSE (reported.isEmpty());
    EXPECT_EQ (reported.getLast()["name"].toString(), "TAVRA Mini");

    server.removeDevice (supported);
    // An invalid tree as the latest report is how the filter tells that its device is gone.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! reported.getLast().isValid(); }));
    EXPECT_FALSE (filter.getCurrentDevice().isValid());
}

TEST_F (ServerAndClient, ALostServerTakesItsDevicesOutOfTheConnectedTreeAndTheFilterHearsIt)
{
    server.addDevice ("TAVRA", 14);
    waitForMirror();

    juce::Array<juce::ValueTree> reported;
    // The device is already mirrored here, so the constructor itself reports it; that is the
    // single entry checked below.
    shared::NetworkDeviceFilter filter (client.devices.getConnectedNodesTree(), { 0x000eu },
                                        [&] (juce::ValueTree& device) { reported.add (device); });
    ASSERT_EQ (reported.size(), 1);

    auto* node = serverNodeOnClient();
    ASSERT_NE (node, nullptr);
    node->disconnect();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return client.devices.getConnectedNodesTree().getNumChildren() == 0; }));
    EXPECT_FALSE (reported.getLast().isValid());
    // The mirror can still be looked up by node id after the disconnect, but its tree has been
    // emptied.
    EXPECT_EQ (client.devices.getMirror (server.getNodeId())->getNodeTree().getNumChildren(), 0);
}

TEST_F (ServerAndClient, MeterDataByUdpReachesTheListenersOfItsDeviceAndGroup)
{
    auto device = server.addDevice ("TAVRA", 14);
    waitForMirror();

    Levels group1, otherDevice;
    group1.nodeUid = server.getNodeId();
    group1.deviceKey = (int) device["key"];
    group1.groupIndex = 1;
    otherDevice.nodeUid = server.getNodeId();
    // A key 1000 away from the real one, so this listener names a device that the message is not
    // about.
    otherDevice.deviceKey = group1.deviceKey + 1000;
    client.meters.addListener (&group1);
    client.meters.addListener (&otherDevice);

    shared::messages::DeviceMeterDataMessage meters;
    meters.nodeUid = server.getNodeId();
    meters.deviceKey = group1.deviceKey;
    // One inner array per group: index 0 holds { -10 } and index 1 holds { -20, -30 }. The
    // listener with groupIndex 1 must get the second array alone.
    meters.meterValues = { juce::Array<juce::var> { -10.0 }, juce::Array<juce::var> { -20.0, -30.0 } };

    // UDP may drop a datagram: send until one arrives.
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        server.controller.sendMessage (meters, TransportMode::UdpToAllNodes);
        // Pumping inside the condition gives each datagram 20 ms to arrive before the next is
        // sent. Several may get through, which is why the check below looks at the first entry and
        // not at the count.
        pumpMessagesFor (20);
        return ! group1.received.isEmpty();
    }));

    EXPECT_EQ (group1.received.getFirst(), juce::var (juce::Array<juce::var> { -20.0, -30.0 }));
    EXPECT_TRUE (otherDevice.received.isEmpty());

    client.meters.removeListener (&group1);
    client.meters.removeListener (&otherDevice);
}

TEST_F (ServerAndClient, SoundIdNoticesReachTheHandlerAndAnswersReachTheServer)
{
    waitForMirror();
    RecordingSoundIdHandler handler;

    shared::messages::SoundIdConnectedDevicesMessage devicesNotice;
    server.controller.sendMessage (devicesNotice, TransportMode::TcpToAllConnections, -1); // no handler yet: ignored

    // A change sent behind it on the same connection: once the mirror has it, the notice was handled.
    server.nodeTree.setProperty ("noticeSent", true, nullptr);
    waitForMirror();

    client.devices.setSoundIdUiMessageHandler (&handler);
    shared::messages::SoundIdImportProfileMessage importNotice;
    importNotice.profileName = "Room A";
    importNotice.questionToken = 31;
    server.controller.sendMessage (importNotice, TransportMode::TcpToAllConnections, -1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! handler.calls.isEmpty(); }));
    // Comparing the whole list also shows that the notice sent before the handler was set was not
    // kept and delivered later.
    EXPECT_EQ (handler.calls, juce::StringArray ("import Room A 31"));

    // -1 stands for no answer yet, so the wait below ends as soon as the server's handler stores a
    // measureValue of 0 or more.
    int answer = -1;
    server.controller.getMessageClientMap().addHandler<shared::messages::SoundIdMeasureMessage> ([&] (const auto& m) { answer = m.measureValue; });
    shared::messages::SoundIdMeasureMessage measure;
    measure.measureValue = 1;
    client.controller.sendMessage (measure, TransportMode::TcpToAllConnections, -1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return answer >= 0; }));
    EXPECT_EQ (answer, 1);

    // The handler is a local while the client belongs to the fixture and outlives this body, so it
    // has to be detached before it goes out of scope.
    client.devices.setSoundIdUiMessageHandler (nullptr);
}
