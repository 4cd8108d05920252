/*
 * Checks when a meter server reads its device's level callbacks and when it sends what it has
 * read. One fixture fakes the clients: it hands announce and request messages straight to the
 * controller's node state manager, so a test decides who is connected and which groups they take,
 * then polls and counts the reads. The other starts the controller and a client program in the
 * same process, so a request or a level takes effect after the message loop has been pumped. In
 * both, the device has key 4, and a request counts for its server when it names that key.
 */
#include "device_server/services/UacMeterServer.h"

#include "shared/network/controller/NetworkController.h"
#include "shared/network/messages/Packet.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/network/TestNetwork.h"

#include <gtest/gtest.h>

namespace
{
    // The controller is not started here. Messages go into its node table by direct call, so a
    // test can poll on the next line without pumping a message loop.
    struct MeterServerTest : public ::testing::Test
    {
        maronel::network::NetworkController controller { {}, { 55, maronel::network::NodeType::Server, "meters" } };
        // Built from the controller, so it has to stay declared after it: members are made in this
        // order and destroyed in reverse.
        maronel::network::MessageBroadcaster broadcaster { controller };
        shared::Device device;

        MeterServerTest()    { device.tree.setProperty ("key", 4, nullptr); }

        // Hangs the device's tree below a Node's Devices child. That is what switches a meter
        // server on: isEnabled() is false before this call and true after it, for a server made
        // earlier as well as for one made later.
        void publish()
        {
            juce::ValueTree node ("Node", { { "uid", (juce::int64) 1234567890123LL } });
            node.appendChild (juce::ValueTree ("Devices"), nullptr);
            node.getChild (0).appendChild (device.tree, nullptr);
            // A child tree does not keep its parent alive. Without this member the Node would be
            // gone when the function returns, and the device would be unpublished again.
            published = node;
        }

        /** A client in the server's node table as its Announce over a TCP connection puts it there. */
        void announceClient (juce::int64 id, int connectionId, juce::int64 features, int udpPort = 5000)
        {
            maronel::network::AnnounceMessage announce;
            announce.transport = maronel::network::Packet::tcpTransport;
            announce.connectionId = connectionId;
            announce.address = "127.0.0.1";
            announce.nodeType = maronel::network::NodeType::ControlClient;
            announce.nodeId = id;
            // With -1 the client can receive no datagrams, and then nothing is read for it, even
            // if it is one that never asks.
            announce.udpPort = udpPort;
            // With the asksForMeters flag a client takes just the groups it has requested. With 0
            // it counts as taking all groups, which is why tests that want reads without a request
            // announce 0.
            announce.features = features;
            controller.getNodeStateManager().onAnnounceReceived (announce);
        }

        // A request replaces the client's earlier one for that device, so sending 0 withdraws what
        // was taken.
        void request (int connectionId, int deviceKey, juce::int64 groups)
        {
            maronel::network::MeterRequestMessage message;
            message.transport = maronel::network::Packet::tcpTransport;
            // The sender is identified by its connection, so this has to be the number that was
            // given to announceClient().
            message.connectionId = connectionId;
            message.deviceKey = deviceKey;
            message.groups = groups;
            controller.getNodeStateManager().onMeterRequestReceived (message);
        }

        static juce::int64 bit (int group)     { return maronel::network::MeterRequestMessage::groupBit (group); }

        juce::ValueTree published;
        static constexpr auto asks = maronel::network::NodeFeatures::asksForMeters;
    };

    /** A live server controller with a meter server for device 4 and one client program that mirrors nothing. */
    struct MeterServerOverTheNetwork : public ::testing::Test
    {
        // The device is placed below the node here, before a test makes its meter server, so that
        // server is enabled from its construction.
        MeterServerOverTheNetwork()
        {
            device.tree.setProperty ("key", 4, nullptr);
            controller.start();
            node.appendChild (juce::ValueTree ("Devices"), nullptr);
            node.getChild (0).appendChild (device.tree, nullptr);
        }

        // The client goes first, while the server controller is still running. A test may have
        // reset it already; a second reset() on the empty pointer does nothing.
        ~MeterServerOverTheNetwork() override
        {
            client.reset();
            controller.stop();
        }

        struct Levels : shared::MeterClient::Listener
        {
            // The uid and key must match the server controller's node id and the device's key, or
            // the listener would wait for the meters of some other device.
            Levels (int group)          { nodeUid = 42; deviceKey = 4; groupIndex = group; }
            // A null pointer is kept as a void var, so a call without values still adds an entry
            // and stays distinct from an empty array.
            void meterValuesChanged (const juce::Array<juce::var>* values) override    { received.add (values != nullptr ? juce::var (*values) : juce::var()); }
            juce::Array<juce::var> received;
        };

        // Waits for both ends: the server has to count a connection and the client has to list
        // node 42 as connected. The null check comes before isConnected() because the client may
        // not know the node yet. It dereferences the client, so it cannot be used after
        // client.reset().
        bool clientConnected()
        {
            return tavra::test::pumpMessagesUntil ([this] { return controller.getConnectionCount() > 0 && client->controller.getNodeStateManager().getNode (42) != nullptr
                                                                 && client->controller.getNodeStateManager().getNode (42)->isConnected(); });
        }

        // Shared by the server and the client, so that they find each other and not a test running
        // beside them. It stands first because the initialisers of both use it.
        const juce::String serviceType = tavra::test::makeUniqueServiceType();
        maronel::network::NetworkController controller { tavra::test::makeControllerConfig (serviceType, 500),
                                                         { 42, maronel::network::NodeType::Server, "meters" } };
        maronel::network::MessageBroadcaster broadcaster { controller };
        shared::Device device;
        juce::ValueTree node { "Node", { { "uid", (juce::int64) 42 } } };
        std::unique_ptr<tavra::test::TestClient> client = std::make_unique<tavra::test::TestClient> (serviceType, tavra::test::makeUniqueNodeId());
    };
}

// A Meters node that the device already has is adopted, not doubled, and groups without a key of
// their own are numbered from 0 in the order they are added.
TEST_F (MeterServerTest, DescribesGroupsInTheDevicesOwnMetersNode)
{
    juce::ValueTree existing ("Meters", { { "mark", 1 } });
    device.tree.appendChild (existing, nullptr);

    MeterServer meters (device, broadcaster);
    // Comparing two ValueTrees asks whether they refer to the same node, so an equal copy would
    // fail here.
    EXPECT_EQ (meters.getMetersTree(), existing);

    // A key of -1 asks for the next free index, so the three calls return 0, 1 and 2 and each adds
    // a MtrGrp child with that key.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (meters.addMeterGroup ({ "G" + juce::String (i), 2, -1, { "a", "b" } }, [] { return juce::var(); }), i);

    EXPECT_EQ (meters.addMeterGroup ({ "Fixed", 1, 9, { "x" } }, {}), 9); // given keys are not described

    ASSERT_EQ (existing.getNumChildren(), 3);
    EXPECT_EQ (device.tree.getNumChildren(), 1);

    for (int i = 0; i < 3; ++i)
    {
        const auto group = existing.getChild (i);
        EXPECT_EQ (group.getType().toString(), "MtrGrp");
        EXPECT_EQ ((int) group["key"], i);
        EXPECT_EQ ((int) group["count"], 2);
        EXPECT_EQ (group.getChild (1)["name"].toString(), "b");
    }
}

// Two conditions have to hold before a callback runs: the device is published, and a connected
// client takes the group. The test goes through them one at a time.
TEST_F (MeterServerTest, ReadsNothingUntilPublishedNorWhileNobodyTakesTheMeters)
{
    MeterServer meters (device, broadcaster);
    int reads = 0;
    meters.addMeterGroup ({ "PRE", 1, -1, { "a" } }, [&reads] { ++reads; return juce::var (juce::Array<juce::var> { 1 }); });
    // Announced without the asking flag, this client takes every group at once. The zero reads
    // that follow are therefore due to the unpublished device, not to a lack of takers.
    announceClient (7, 1, 0);

    meters.sendMeters();
    EXPECT_FALSE (meters.isEnabled());
    EXPECT_EQ (reads, 0);

    publish();
    ASSERT_TRUE (meters.isEnabled());
    // Now the other condition is broken: the server is enabled, but its one client has lost its
    // connection, so sendMeters() still reads nothing.
    controller.getNodeStateManager().onConnectionLost (1);
    meters.sendMeters();
    EXPECT_EQ (reads, 0);

    // Once somebody takes them they are read.
    announceClient (7, 2, 0);
    meters.sendMeters();
    EXPECT_EQ (reads, 1);

    // A device already published when its meter server is made is enabled at once.
    MeterServer late (device, broadcaster);
    EXPECT_TRUE (late.isEnabled());
}

TEST_F (MeterServerTest, ReadsOnlyTheGroupsThatItsConnectedClientsTake)
{
    // Requests are pairs of device key and group bits, sent in the order listed. The expected
    // reads have one entry per group, for a single sendMeters() call.
    struct Client { juce::int64 features; int udpPort; std::vector<std::pair<int, juce::int64>> requests; bool loseConnection; };
    struct Row { const char* what; std::vector<Client> clients; std::vector<int> reads; };

    const auto b = [] (int group) { return bit (group); };
    // In the third row, for example, one client takes groups 0 and 2 and the other takes group 1.
    // The server reads the union, each group once: { 1, 1, 1 }. In the fourth row the second
    // request, 0, replaces the first, which leaves { 0, 0, 0 }.
    const Row rows[] = {
        { "a client that asks for nothing",                 { { asks, 5000, {}, false } },                                   { 0, 0, 0 } },
        { "a client that takes the second group",           { { asks, 5000, { { 4, b (1) } }, false } },                       { 0, 1, 0 } },
        { "two clients that take three groups between them", { { asks, 5000, { { 4, b (0) | b (2) } }, false }, { asks, 5000, { { 4, b (1) } }, false } }, { 1, 1, 1 } },
        { "a client that took a group and withdrew it",     { { asks, 5000, { { 4, b (1) }, { 4, 0 } }, false } },            { 0, 0, 0 } },
        { "a client that takes another device's meters",    { { asks, 5000, { { 5, b (0) } }, false } },                       { 0, 0, 0 } },
        { "a client whose connection went",                 { { asks, 5000, { { 4, b (0) } }, true } },                        { 0, 0, 0 } },
        { "an older client that never asks",                { { 0, 5000, {}, false } },                                      { 1, 1, 1 } },
        { "an older client that receives no datagrams",     { { 0, -1, {}, false } },                                        { 0, 0, 0 } },
    };

    publish();

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The controller outlives the rows, so the clients of the previous row would otherwise
        // still count as takers.
        controller.getNodeStateManager().removeAllNodes();

        MeterServer meters (device, broadcaster);
        std::vector<int> reads (3, 0);

        for (int g = 0; g < 3; ++g)
            meters.addMeterGroup ({ "G" + juce::String (g), 1, -1, { "a" } }, [&reads, g] { ++reads[(size_t) g]; return juce::var (juce::Array<juce::var> { g }); });

        int connection = 0;

        for (const auto& client : row.clients)
        {
            // Connections are numbered from 1 and node ids from 101, so two clients in a row are
            // two separate nodes with requests of their own.
            ++connection;
            announceClient (100 + connection, connection, client.features, client.udpPort);

            for (const auto& [key, groups] : client.requests)
                request (connection, key, groups);

            // Dropped after its requests were taken in, so the row shows that a lost connection
            // cancels groups already taken.
            if (client.loseConnection)
                controller.getNodeStateManager().onConnectionLost (connection);
        }

        meters.sendMeters();
        EXPECT_EQ (reads, row.reads);
    }
}

TEST_F (MeterServerTest, AnAudioClassDeviceReadsOnEveryNinthTimerCall)
{
    UacMeterServer meters (device, broadcaster);
    juce::Array<int> readAt;
    // Declared outside the loop because the meter callback captures it and records the number of
    // the timer call it runs in.
    int call = 0;
    meters.addMeterGroup ({ "PRE", 1, -1, { "a" } }, [&] { readAt.add (call); return juce::var(); });
    publish();
    announceClient (7, 1, asks);
    request (1, 4, bit (0));

    // The 27 calls are three periods of nine. The first read comes on call 9, so eight calls pass
    // idle even though the group is taken from the start.
    for (call = 1; call <= 27; ++call)
        meters.pollingTimerCallback();

    EXPECT_EQ (readAt, (juce::Array<int> { 9, 18, 27 }));
}

TEST_F (MeterServerOverTheNetwork, AnAudioClassDeviceIsDueOnlyWhileAClientTakesItsMeters)
{
    UacMeterServer meters (device, broadcaster);
    meters.addMeterGroup ({ "PRE", 1, -1, { "a" } }, [] { return juce::var(); });
    meters.addMeterGroup ({ "POST", 1, -1, { "a" } }, [] { return juce::var(); });
    ASSERT_TRUE (clientConnected());

    // A client program with no meter on show takes none: nothing is worth reading.
    tavra::test::pumpMessagesFor (200);
    // A fixed wait comes before this check because zero is also the starting value: waiting until
    // nothing is taken would succeed at once and prove nothing.
    EXPECT_EQ (meters.getGroupsTaken(), 0);
    EXPECT_EQ (meters.getCallsUntilDue(), UacMeterServer::notDue);

    // Its meters come: the group they show is taken, and the timer must call again.
    Levels post (1);
    client->meters.addListener (&post);
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return meters.getGroupsTaken() == maronel::network::MeterRequestMessage::groupBit (1); }));
    // This test makes no timer calls, so the countdown still stands at the full period of nine.
    EXPECT_EQ (meters.getCallsUntilDue(), 9);

    // They go: nothing is taken any more.
    client->meters.removeListener (&post);
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return meters.getGroupsTaken() == 0; }));
    EXPECT_EQ (meters.getCallsUntilDue(), UacMeterServer::notDue);

    // A client that leaves takes its meters with it.
    client->meters.addListener (&post);
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return meters.getGroupsTaken() != 0; }));
    // Removed before the reset, since the client pointer is null afterwards.
    client->meters.removeListener (&post);
    client.reset();
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return meters.getCallsUntilDue() == UacMeterServer::notDue; }));
}

TEST_F (MeterServerOverTheNetwork, SendsLevelsThatHoldStillOnlyOnceAKeepAlivePeriodAndAtOnceToANewListener)
{
    MeterServer meters (device, broadcaster);
    // The PRE callback captures this by reference, so assigning to it changes what the next poll
    // reads. POST stays at 7 throughout.
    int level = 100;
    meters.addMeterGroup ({ "PRE", 1, -1, { "a" } }, [&level] { return juce::var (juce::Array<juce::var> { level }); });
    meters.addMeterGroup ({ "POST", 1, -1, { "a" } }, [] { return juce::var (juce::Array<juce::var> { 7 }); });
    ASSERT_TRUE (clientConnected());

    Levels pre (0), post (1);
    client->meters.addListener (&pre);
    // Polling happens inside the condition: the client's request needs some passes of the message
    // loop to arrive, and an earlier poll finds nothing to read.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { meters.sendMeters(); return ! pre.received.isEmpty(); }));
    EXPECT_EQ (pre.received.getLast(), juce::var (juce::Array<juce::var> { 100 }));

    // A group taken later is read from then on.
    client->meters.addListener (&post);
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { meters.sendMeters(); return ! post.received.isEmpty(); }));
    EXPECT_EQ (post.received.getLast(), juce::var (juce::Array<juce::var> { 7 }));

    // Still levels: no frame after the last one (every send stamps the next sequence number).
    meters.sendMeters();
    // Looking at the number does not use it up, so it serves as a count of frames sent. The poll
    // just before puts any change still waiting behind this baseline.
    const auto sequence = controller.getNextSequenceNumber();

    for (int i = 0; i < 20; ++i)
        meters.sendMeters();

    EXPECT_EQ (controller.getNextSequenceNumber(), sequence);

    // A change goes out at once.
    level = 200;
    meters.sendMeters();
    // Two groups are taken but one poll sends one frame, so the number rises by exactly 1.
    EXPECT_EQ (controller.getNextSequenceNumber(), sequence + 1);
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return pre.received.getLast() == juce::var (juce::Array<juce::var> { 200 }); }));

    // And still levels are said again now and then, so that a lost datagram is made good.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { meters.sendMeters(); return controller.getNextSequenceNumber() == sequence + 2; }));

    // A listener that comes while they hold still hears them without waiting for a change.
    Levels another (0);
    // Group 0 is already taken on behalf of the first listener, so this one adds no new group, yet
    // it must hear the current 200.
    client->meters.addListener (&another);
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { meters.sendMeters(); return ! another.received.isEmpty(); }));
    EXPECT_EQ (another.received.getLast(), juce::var (juce::Array<juce::var> { 200 }));

    // These listeners are locals while the client belongs to the fixture, so they have to be
    // unregistered before they go out of scope.
    for (auto* l : { &pre, &post, &another })
        client->meters.removeListener (l);
}
