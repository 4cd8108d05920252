/*
 * Runs whole network controllers against each other in one process, over loopback TCP and UDP,
 * with plain sockets standing in for other peers. The usual path is to start the controllers, put
 * the server's node into the client's table, connect through it, and pump the message loop until
 * both node tables report the other side connected. Handlers and listeners do their work while the
 * loop is pumped, so results are awaited rather than read at once. Later tests let DNS-SD records
 * supply the address instead, with the daemon absent at first or the server restarted on another
 * port.
 */
#include "shared/network/messages/GoodByeMessage.h"
#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/controller/NetworkController.h"

#include "tests/support/network/ControllerTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace maronel::network;
using namespace tavra::test::controller;
using tavra::test::LogCapture;
using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;

namespace
{
    // Most significant byte first: 00 00 00 05 gives 5. The caller must provide four readable
    // bytes. The casts come before the shifts because a byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    juce::uint32 readBigEndian32 (const juce::uint8* p)
    {
        return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
    }

    /** A UDP socket of the test's own, on an ephemeral port of this machine. */
    struct DatagramReceiver
    {
        // Port 0 lets the system choose a free port, which getPort() then reports to the sender.
        DatagramReceiver()      { socket.bindToPort (0); }

        /** The next datagram, or an empty one after the time-out. */
        std::vector<juce::uint8> receive (int timeoutMs = tavra::test::waitLimitMs)
        {
            // Larger than any UDP payload, so no datagram is cut short.
            std::vector<juce::uint8> bytes (65536);

            // Ready is 1, a time-out 0 and an error -1; the last two both end as an empty result.
            if (socket.waitUntilReady (true, timeoutMs) != 1)
                return {};

            // The last argument keeps the read from waiting until the whole buffer is full; it
            // returns after one datagram.
            const auto n = socket.read (bytes.data(), (int) bytes.size(), false);
            // A failed read returns -1, which must not become a huge size.
            bytes.resize ((size_t) juce::jmax (0, n));
            return bytes;
        }

        int getPort() const     { return socket.getBoundPort(); }

        juce::DatagramSocket socket { false };
    };

    /** Records what the node table tells its listeners, as (event, node id). */
    struct NodeEvents : public INodeStateManager::Listener
    {
        // The id is stored rather than the node pointer, so an entry stays usable after the node
        // has been removed.
        void nodeAdded (INode* n) override          { events.push_back ({ "added", n->getId() }); }
        void nodeRemoved (INode* n) override        { events.push_back ({ "removed", n->getId() }); }
        void nodeConnected (INode* n) override      { events.push_back ({ "connected", n->getId() }); }
        void nodeDisconnected (INode* n) override   { events.push_back ({ "disconnected", n->getId() }); }

        // Tells only that the event occurred at some time: entries are never cleared, and neither
        // order nor repetition counts.
        bool has (const juce::String& event, juce::int64 id) const
        {
            return std::find (events.begin(), events.end(), std::make_pair (event, id)) != events.end();
        }

        std::vector<std::pair<juce::String, juce::int64>> events;
    };

    // Each call makes a new service type, so controllers configured by separate calls do not
    // discover each other. Tests that need discovery must hand the same config to both sides. The
    // short retry interval keeps the test that waits for a missing daemon brief.
    NetworkControllerConfig testConfig (int broadcastPort = 0)
    {
        NetworkControllerConfig config;
        config.serviceType = makeUniqueServiceType();
        config.dnsSdRetryIntervalMs = 200;
        config.udpPort = broadcastPort;
        return config;
    }

    struct ControllerNetTest : public ::testing::Test
    {
        void SetUp() override
        {
            // A default route means the machine is on some network beyond the private one, where
            // these tests would advertise and broadcast.
            if (hasDefaultRoute())
                GTEST_SKIP() << "needs the private test network (scripts/with-test-network.sh)";
        }

        /** Makes the client's node for the server and connects to it directly, without DNS-SD. */
        static INode* connectDirectly (NetworkController& client, NetworkController& server)
        {
            // The server must have been started, since its TCP port is read here. The node belongs
            // to the client's table, and the returned pointer is valid only as long as the table
            // keeps it. A failed connection is not reported here; callers find out by waiting for
            // bothConnected().
            auto info = server.getNodeInfo();
            auto* node = client.getNodeStateManager().createAndAddNode ({ juce::IPAddress ("127.0.0.1"), (juce::uint16) server.getTcpPort() },
                                                                        info.id, info.type, info.name);
            node->connect();
            return node;
        }

        static bool bothConnected (NetworkController& client, NetworkController& server)
        {
            // Looks each side up in the other's table. Tests add a node on the client's side only,
            // so the server's entry for the client appears once the client has announced itself.
            // Nodes may be missing while that is under way, hence the null checks.
            auto* serverNode = client.getNodeStateManager().getNode (server.getNodeInfo().id);
            auto* clientNode = server.getNodeStateManager().getNode (client.getNodeInfo().id);
            return serverNode != nullptr && serverNode->isConnected() && clientNode != nullptr && clientNode->isConnected();
        }
    };
}

TEST_F (ControllerNetTest, StampsConsecutiveSequenceNumbersOnlyWhileStarted)
{
    DatagramReceiver receiver;
    NetworkController controller (testConfig(), { 10, NodeType::UnknownNode, "plain" });

    MeterMessage meter;
    meter.address = "127.0.0.1";

    // Before the start, a send is dropped without an exception and uses up no sequence number.
    controller.sendMessage (meter, TransportMode::UdpUnicast, receiver.getPort());
    EXPECT_EQ (controller.getNextSequenceNumber(), 0);
    // Proving that nothing arrives costs the full time-out, so it is kept short.
    EXPECT_TRUE (receiver.receive (200).empty());

    ASSERT_TRUE (controller.start());

    for (int expected = 0; expected < 3; ++expected)
    {
        // Sending stamps the caller's own object, which is why the next line can read the number
        // from it.
        controller.sendMessage (meter, TransportMode::UdpUnicast, receiver.getPort());
        EXPECT_EQ (meter.sequence, expected);

        const auto bytes = receiver.receive();
        ASSERT_GE (bytes.size(), (size_t) MaronelBaseMessage::headerSize);
        EXPECT_EQ (bytes[0], 107);
        EXPECT_EQ (readBigEndian32 (&bytes[1]), 1u);                      // header flag
        // Offset 6 is past the type (1), the flag (4) and the repeated type (1).
        EXPECT_EQ (readBigEndian32 (&bytes[6]), (juce::uint32) expected); // sequence
    }

    controller.stop();
    // Read after stopping instead of expecting 3, so that any number used by the stop itself does
    // not matter.
    const auto afterStop = controller.getNextSequenceNumber();
    controller.sendMessage (meter, TransportMode::UdpUnicast, receiver.getPort());
    EXPECT_EQ (controller.getNextSequenceNumber(), afterStop);
    // A stopped controller cannot be started again. The tests that restart a server therefore
    // build a new controller.
    EXPECT_FALSE (controller.start());
}

TEST_F (ControllerNetTest, RefusesAMessageThatDoesNotFitItsBuffer)
{
    auto config = testConfig();
    config.udpBufferSize = 100;
    NetworkController controller (config, { 10, NodeType::UnknownNode, "plain" });
    ASSERT_TRUE (controller.start());

    MeterMessage meter;
    meter.address = "127.0.0.1";
    // The 22 header bytes leave 78 in a buffer of 100, less than two for each of the 40 levels.
    meter.levels.resize (40, juce::var (1.0));

    // Nobody has to listen on the port: the message fails before anything is sent.
    EXPECT_THROW (controller.sendMessage (meter, TransportMode::UdpUnicast, 9), MaronelNetworkException);
    // The number is taken before the message is written, so a refused message leaves a gap in the
    // sequence and the next one goes out as 1.
    EXPECT_EQ (controller.getNextSequenceNumber(), 1); // used up
}

TEST_F (ControllerNetTest, ConnectsTwoControllersThatAnnounceThemselvesBothWays)
{
    LogCapture log;
    NetworkController server (testConfig(), { 1001, NodeType::Server, "MDM (test)" });
    NetworkController client (testConfig(), { 2002, NodeType::ControlClient, "Tavra Desktop App" });
    NodeEvents serverEvents, clientEvents;
    // Listeners are added before the start, so that no early event is missed.
    server.getNodeStateManager().addListener (&serverEvents);
    client.getNodeStateManager().addListener (&clientEvents);

    ASSERT_TRUE (server.start());
    ASSERT_TRUE (client.start());
    ASSERT_GT (server.getTcpPort(), 0);
    ASSERT_GT (server.getUdpPort(), 0);

    connectDirectly (client, server);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return bothConnected (client, server); }));
    EXPECT_TRUE (log.contains ("Connecting to 127.0.0.1:" + juce::String (server.getTcpPort())));
    EXPECT_TRUE (log.contains ("NetworkController::onConnectionMade 42"));
    EXPECT_TRUE (serverEvents.has ("connected", 2002));
    EXPECT_TRUE (clientEvents.has ("connected", 1001));
    // The one TCP connection counts once at each end.
    EXPECT_EQ (server.getConnectionCount(), 1);
    EXPECT_EQ (client.getConnectionCount(), 1);

    // Each side learnt the other's UDP port from its Announce.
    EXPECT_EQ (client.getNodeStateManager().getNode (1001)->getUdpPort(), server.getUdpPort());
    EXPECT_EQ (server.getNodeStateManager().getNode (2002)->getUdpPort(), client.getUdpPort());

    // The listeners are declared after the controllers and so are destroyed first; they must be
    // off the lists by then.
    server.getNodeStateManager().removeListener (&serverEvents);
    client.getNodeStateManager().removeListener (&clientEvents);
}

TEST_F (ControllerNetTest, SendsToEveryAnnouncedConnectionExceptTheTarget)
{
    NetworkController server (testConfig(), { 1001, NodeType::Server, "MDM (test)" });
    NetworkController clientA (testConfig(), { 2001, NodeType::ControlClient, "A" });
    NetworkController clientB (testConfig(), { 2002, NodeType::ControlClient, "B" });

    ASSERT_TRUE (server.start() && clientA.start() && clientB.start());

    std::vector<int> receivedByA, receivedByB;
    // The handlers sit on each client's node for the server, not on the client's controller.
    // Nothing is sent until both sides are connected, so registering them after connecting loses
    // no command.
    connectDirectly (clientA, server)->getMessageClientMap().addHandler<Command> ([&] (const Command& c) { receivedByA.push_back (c.commandId); });
    connectDirectly (clientB, server)->getMessageClientMap().addHandler<Command> ([&] (const Command& c) { receivedByB.push_back (c.commandId); });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return bothConnected (clientA, server) && bothConnected (clientB, server); }));

    // The id comes from the server's table because it is the server that has to find the
    // connection by it.
    const auto connectionOfA = server.getNodeStateManager().getNode (2001)->getConnectionId();

    Command allButA;
    allButA.commandId = 1;
    // For this mode the last argument names the connection to leave out, so only B gets command 1.
    server.sendMessage (allButA, TransportMode::TcpToAllConnections, connectionOfA);

    Command all;
    all.commandId = 2;
    // With -1 nobody is left out.
    server.sendMessage (all, TransportMode::TcpToAllConnections, -1);

    Command onlyA;
    onlyA.commandId = 3;
    // For this mode the same argument names the only receiver, so A ends with 2 and 3, and B with
    // 1 and 2.
    server.sendMessage (onlyA, TransportMode::TcpToConnection, connectionOfA);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return receivedByA.size() == 2 && receivedByB.size() == 2; }));
    // Gives a command that went to the wrong client time to arrive and spoil the comparison.
    pumpMessagesFor (100);
    EXPECT_EQ (receivedByA, (std::vector<int> { 2, 3 }));
    EXPECT_EQ (receivedByB, (std::vector<int> { 1, 2 }));
}

TEST_F (ControllerNetTest, SendsMeterDataByUdpToEveryConnectedNode)
{
    NetworkController server (testConfig(), { 1001, NodeType::Server, "MDM (test)" });
    NetworkController client (testConfig(), { 2002, NodeType::ControlClient, "client" });
    ASSERT_TRUE (server.start() && client.start());

    std::vector<int> keys;
    // Registered before either meter message is sent, so a late delivery of the first would be
    // seen as key 1.
    client.getMessageClientMap().addHandler<MeterMessage> ([&] (const MeterMessage& m) { keys.push_back (m.deviceKey); });

    MeterMessage beforeAnyone;
    beforeAnyone.deviceKey = 1;
    // With no node connected this goes nowhere, and it is not kept for a node that connects later.
    server.sendMessage (beforeAnyone, TransportMode::UdpToAllNodes);

    connectDirectly (client, server);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return bothConnected (client, server); }));

    MeterMessage meter;
    meter.deviceKey = 2;
    server.sendMessage (meter, TransportMode::UdpToAllNodes);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! keys.empty(); }));
    pumpMessagesFor (100);
    EXPECT_EQ (keys, std::vector<int> { 2 });
}

TEST_F (ControllerNetTest, ActsOnNoTreeChangeOrCommandThatArrivesByUdp)
{
    NetworkController server (testConfig(), { 1001, NodeType::Server, "MDM (test)" });
    ASSERT_TRUE (server.start());

    std::vector<int> handled;
    auto& map = server.getMessageClientMap();
    // All three handlers write to the same list, so it shows both which types were acted on and in
    // what order.
    map.addHandler<TreeChangeMessage> ([&] (const TreeChangeMessage& m) { handled.push_back (m.type); });
    map.addHandler<Command> ([&] (const Command& m) { handled.push_back (m.type); });
    map.addHandler<MeterMessage> ([&] (const MeterMessage& m) { handled.push_back (m.type); });

    juce::DatagramSocket spoofer (false);
    ASSERT_TRUE (spoofer.bindToPort (0));

    Command reboot;
    reboot.commandId = 10;
    reboot.deviceKey = 0;
    TreeChangeMessage change;
    // The length is given because the changes are binary data, not text.
    change.changes.append ("\x01\x02\x03", 3);

    for (auto* message : std::initializer_list<const BaseMessage*> { &reboot, &change, &reboot })
    {
        // Over UDP a datagram holds just the message, without the frame that TCP needs.
        const auto bytes = payloadOf (*message);
        spoofer.write ("127.0.0.1", server.getUdpPort(), bytes.data(), (int) bytes.size());
    }

    // Meter data may come by UDP: once it is handled, the datagrams sent before it have been judged.
    const auto meter = payloadOf (MeterMessage());
    spoofer.write ("127.0.0.1", server.getUdpPort(), meter.data(), (int) meter.size());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! handled.empty(); }));
    // Leaves time for a command or tree change that is handled after the meter data.
    pumpMessagesFor (100);
    // 107 is the meter message's type byte; a command that got through would add 106.
    EXPECT_EQ (handled, std::vector<int> { 107 });
}

TEST_F (ControllerNetTest, ActsOnACommandOverTcpOnlyAfterThePeerHasAnnouncedItself)
{
    NetworkController server (testConfig(), { 1001, NodeType::Server, "MDM (test)" });
    ASSERT_TRUE (server.start());

    std::vector<int> commands;
    server.getMessageClientMap().addHandler<Command> ([&] (const Command& c) { commands.push_back (c.commandId); });

    // Wraps a payload the way the controllers exchange it over TCP: four words of 4 bytes, then
    // the message. The second word counts the payload and the 8 bytes of the two words after it. A
    // payload of 30 bytes gives 38 in little-endian order (26 00 00 00), then 30 in big-endian
    // order (00 00 00 1E).
    const auto frame = [] (const std::vector<juce::uint8>& payload)
    {
        std::vector<juce::uint8> bytes;
        const auto put = [&] (juce::uint32 v, bool bigEndian)
        {
            // The shifts run 24, 16, 8, 0 for big-endian and 0, 8, 16, 24 for little-endian.
            for (int i = 0; i < 4; ++i)
                bytes.push_back ((juce::uint8) (v >> (bigEndian ? 24 - 8 * i : 8 * i)));
        };

        put (tavra::build::makerVendorId, false);
        put ((juce::uint32) payload.size() + 8, false);
        put ((juce::uint32) payload.size(), true);
        put (tavra::build::makerVendorId, true);
        bytes.insert (bytes.end(), payload.begin(), payload.end());
        return bytes;
    };

    juce::StreamingSocket peer;
    ASSERT_TRUE (peer.connect ("127.0.0.1", server.getTcpPort(), tavra::test::waitLimitMs));

    Command early;
    early.commandId = 1;
    auto bytes = frame (payloadOf (early));
    peer.write (bytes.data(), (int) bytes.size());
    // Long enough for the server to read and judge the command, which arrives before any announce.
    pumpMessagesFor (200);
    EXPECT_TRUE (commands.empty());

    AnnounceMessage announce;
    announce.nodeType = NodeType::ControlClient;
    announce.nodeId = 3003;
    announce.name = "raw peer";

    Command afterAnnounce;
    afterAnnounce.commandId = 2;

    bytes = frame (payloadOf (announce));
    const auto second = frame (payloadOf (afterAnnounce));
    // Both frames go out in one write, so the command can already be waiting when the announce is
    // read; the server has to finish with the announce first.
    bytes.insert (bytes.end(), second.begin(), second.end());
    peer.write (bytes.data(), (int) bytes.size());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! commands.empty(); }));
    // The early command was dropped, not held back until the announce: otherwise the list would be
    // 1, 2.
    EXPECT_EQ (commands, std::vector<int> { 2 });
}

TEST_F (ControllerNetTest, ReportsAnAcceptedConnectionItDoesNotKnow)
{
    LogCapture log;
    NetworkController controller (testConfig(), { 10, NodeType::UnknownNode, "plain" });
    // The controller is not even started: an unknown id is logged and otherwise ignored.
    controller.connectionAccepted (4711);
    EXPECT_TRUE (log.contains ("NetworkController::connectionAccepted - connectionId 4711 not found!"));
}

TEST_F (ControllerNetTest, AClientSaysGoodByeOverTcpAndAServerByBroadcastThatNobodyHears)
{
    // The server broadcasts to the port of this socket, so its goodbye reaches the test and
    // neither client.
    DatagramReceiver broadcastPort;
    NetworkController server (testConfig (broadcastPort.getPort()), { 1001, NodeType::Server, "MDM (test)" });
    NetworkController client (testConfig(), { 2002, NodeType::ControlClient, "client" });
    NetworkController secondClient (testConfig(), { 2003, NodeType::ControlClient, "second" });
    NodeEvents serverEvents, clientEvents;
    server.getNodeStateManager().addListener (&serverEvents);
    secondClient.getNodeStateManager().addListener (&clientEvents);

    ASSERT_TRUE (server.start() && client.start() && secondClient.start());
    connectDirectly (client, server);
    connectDirectly (secondClient, server);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return bothConnected (client, server) && bothConnected (secondClient, server); }));

    EXPECT_EQ (server.getConnectionCount(), 2);
    // The goodbye makes the server remove the node altogether, whereas a mere loss of the
    // connection would leave it in the table as disconnected.
    client.stop();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return serverEvents.has ("removed", 2002); }));
    EXPECT_EQ (server.getNodeStateManager().getNode (2002), nullptr);
    EXPECT_EQ (server.getConnectionCount(), 1) << "the lost connection no longer counts";
    EXPECT_EQ (client.getConnectionCount(), 0);

    server.stop();
    // Returns the oldest waiting datagram, so this also shows that the server sent nothing else to
    // the port before its goodbye.
    const auto goodBye = broadcastPort.receive();
    // The header's 22 bytes and the node id's 8.
    ASSERT_EQ (goodBye.size(), (size_t) MaronelBaseMessage::headerSize + 8);
    EXPECT_EQ (goodBye[0], 101);

    // The client keeps the server's node and notices only that the connection has gone.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return clientEvents.has ("disconnected", 1001); }));
    EXPECT_EQ (secondClient.getConnectionCount(), 0) << "the lost connection no longer counts";
    EXPECT_FALSE (clientEvents.has ("removed", 1001));
    ASSERT_NE (secondClient.getNodeStateManager().getNode (1001), nullptr);
    // The entry with its address is still there, so the client could connect through it again.
    EXPECT_FALSE (secondClient.getNodeStateManager().getNode (1001)->isConnected());

    server.getNodeStateManager().removeListener (&serverEvents);
    secondClient.getNodeStateManager().removeListener (&clientEvents);
}

//==============================================================================
namespace
{
    /** Points this process's DNS-SD client at a bus address where nothing listens; the "daemon"
        appears when the address is made a link to the test network's system bus.
    */
    struct UnreachableDnsSd
    {
        // Has to run before this process first uses DNS-SD, because the address is not read again
        // later.
        UnreachableDnsSd()
        {
            // The value is copied into a string, since the pointer from getenv may no longer be
            // valid after setenv.
            if (const auto* old = std::getenv ("DBUS_SYSTEM_BUS_ADDRESS"))
                previous = old;

            ::setenv ("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + busLink.getFullPathName()).toRawUTF8(), 1);
        }

        ~UnreachableDnsSd()
        {
            // An unset variable and an empty one are different things; the optional keeps them
            // apart, so the environment returns to exactly what it was.
            if (previous.has_value())
                ::setenv ("DBUS_SYSTEM_BUS_ADDRESS", previous->c_str(), 1);
            else
                ::unsetenv ("DBUS_SYSTEM_BUS_ADDRESS");
        }

        bool makeReachable() const
        {
            // Fails if the link exists already, so it can succeed only once per object.
            return ::symlink (systemBus.getFullPathName().toRawUTF8(), busLink.getFullPathName().toRawUTF8()) == 0;
        }

        static inline const juce::File systemBus { "/run/dbus/system_bus_socket" };
        tavra::test::TemporaryFolder folder;
        // Must stay declared after the folder, which has to exist when this initialiser runs.
        juce::File busLink = folder.getChildFile ("bus");
        std::optional<std::string> previous;
    };
}

TEST_F (ControllerNetTest, WorksWithoutADnsSdDaemonAndAdvertisesAndDiscoversOnceOneAppears)
{
    if (! UnreachableDnsSd::systemBus.exists())
        GTEST_SKIP() << "needs the test network's system bus";

    // The DNS-SD client reads the bus address only until its first use in a process: run in a fresh one.
    if (std::getenv ("TAVRA_FRESH_PROCESS") == nullptr)
    {
        ::setenv ("TAVRA_FRESH_PROCESS", "1", 1);
        // The child inherits the variable just set, so it passes over this branch and runs the
        // real test instead of starting another child.
        juce::ChildProcess child;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The filter limits the child to this one test.
        const auto started = child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                              "--gtest_filter=" + juce::String (test->test_suite_name()) + "." + test->name() });
        ::unsetenv ("TAVRA_FRESH_PROCESS");
        // Checked only after the variable is gone, so that a failed start does not leave it set
        // for other tests. A child that did start has its own copy of the environment.
        ASSERT_TRUE (started);

        // Reading until the output ends also waits for the child, whose exit code is needed next.
        const auto output = child.readAllProcessOutput();
        // The test program exits with 0 only if nothing failed; the child's output explains
        // anything else.
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        return;
    }

    LogCapture log;
    // Declared before the controllers, so that the address is in place when they start and is
    // restored only after they are destroyed.
    UnreachableDnsSd dnsSd;

    auto serverConfig = testConfig();
    // A copy, not a second testConfig(): both sides need the same service type to find each other.
    auto clientConfig = serverConfig;
    NetworkController server (serverConfig, { 1001, NodeType::Server, "MDM (no daemon)" });
    NetworkController client (clientConfig, { 2002, NodeType::ControlClient, "client" });

    // A missing daemon does not make the start fail.
    ASSERT_TRUE (server.start());
    ASSERT_TRUE (client.start());

    // Direct connections work meanwhile.
    connectDirectly (client, server);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return bothConnected (client, server); }));

    // Several retries later there is still one line each.
    pumpMessagesFor (700);
    EXPECT_FALSE (server.getAdvertiser().isAdvertising());
    // One line from the server and one from the client. At 200 ms per retry, 700 ms hold about
    // three attempts each, so a line per attempt would give more.
    EXPECT_EQ (log.countStartingWith ("DNS-SD unavailable"), 2) << log.getLines().joinIntoString ("\n");

    ASSERT_TRUE (dnsSd.makeReachable());

    // Nothing is restarted here: the controllers' own retries have to notice the daemon.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getAdvertiser().isAdvertising(); }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! client.getServerDiscovery().getServers().empty(); }));

    const auto found = client.getServerDiscovery().getServers()[0];
    EXPECT_EQ (found.id, 1001);
    EXPECT_EQ (found.port, server.getTcpPort());
    // Again one line from each controller.
    EXPECT_EQ (log.countStartingWith ("DNS-SD available again"), 2);
}

namespace
{
    /** Connects to every server as soon as the node table reports it, also under a new address, as
        the control program does with its local servers.
    */
    struct AutoConnect : public NodeEvents
    {
        // The controller is held by reference and needed again by the destructor, so this object
        // must be destroyed before it.
        explicit AutoConnect (NetworkController& c) : controller (c)    { controller.getNodeStateManager().addListener (this); }
        ~AutoConnect() override                                         { controller.getNodeStateManager().removeListener (this); }

        // The base class is called as well, so that has() still sees the event.
        void nodeAdded (INode* n) override      { NodeEvents::nodeAdded (n); connectLater (n->getId()); }
        // A server that comes back under another port is reported as an update of the same id;
        // without connecting here, the client would stay on the dead address.
        void nodeUpdated (INode* n) override    { events.push_back ({ "updated", n->getId() }); connectLater (n->getId()); }

        // Connecting blocks: not from inside the node table's notification.
        void connectLater (juce::int64 id)
        {
            // Carries the id and not the node, which may be gone when the call runs. The weak
            // pointer tells whether this object still exists.
            juce::MessageManager::callAsync ([this, id, alive = std::weak_ptr<bool> (token)]
            {
                // The order matters: the flag is a member and may be read only once the object is
                // known to be alive.
                if (alive.expired() || ! connecting)
                    return;

                if (auto* node = controller.getNodeStateManager().getNode (id))
                    node->connect();
            });
        }

        // Being connected is not enough: the same id may still stand for the old server, so the
        // port decides.
        bool isConnectedAt (juce::int64 id, int port) const
        {
            auto* node = controller.getNodeStateManager().getNode (id);
            return node != nullptr && node->isConnected() && node->getSocketAddress().port == port;
        }

        NetworkController& controller;
        // Read when the posted call runs, not when it is posted, so a call already waiting is
        // affected too.
        bool connecting = true;
        // The only owning pointer. It goes with this object, and with it every pending call
        // expires.
        std::shared_ptr<bool> token = std::make_shared<bool> (true);
    };
}

TEST_F (ControllerNetTest, FindsAServerAgainThatReRegisteredItsNameOnAnotherPortAtOnce)
{
    // One config for all three controllers, so the client browses the type that both servers
    // register.
    const auto config = testConfig();
    const NodeInfo serverInfo { 1001, NodeType::Server, "MDM (restarted)" };

    NetworkController client (config, { 2002, NodeType::ControlClient, "client" });
    AutoConnect clientEvents (client);
    ASSERT_TRUE (client.start());

    auto first = std::make_unique<NetworkController> (config, serverInfo);
    ASSERT_TRUE (first->start());
    // Copied, because the controller it belongs to is destroyed before the last use.
    const auto firstPort = first->getTcpPort();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return clientEvents.isConnectedAt (1001, firstPort); }));

    // The same name and id again, on another port, before the daemon has let the old record go.
    first.reset();
    NetworkController second (config, serverInfo);
    ASSERT_TRUE (second.start());
    // A precondition: on the same port, the client could reconnect without learning a new address.
    ASSERT_NE (second.getTcpPort(), firstPort);

    // A longer limit than usual, since the change has to come through the DNS-SD daemon.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return clientEvents.isConnectedAt (1001, second.getTcpPort()); }, 20000));
    EXPECT_TRUE (clientEvents.has ("disconnected", 1001));
}

TEST_F (ControllerNetTest, FindsAServerAgainWhoseFirstAddressLedNowhere)
{
    LogCapture log;
    const auto config = testConfig();
    const NodeInfo serverInfo { 1001, NodeType::Server, "MDM (stale)" };

    NetworkController client (config, { 2002, NodeType::ControlClient, "client" });
    AutoConnect clientEvents (client);
    // Lets the node be added without a connection, so that the first attempt can wait until the
    // first server has gone.
    clientEvents.connecting = false;
    ASSERT_TRUE (client.start());

    auto first = std::make_unique<NetworkController> (config, serverInfo);
    ASSERT_TRUE (first->start());
    const auto firstPort = first->getTcpPort();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return clientEvents.has ("added", 1001); }));

    // The client first tries the address of a server that has gone, as one that starts just then may.
    first.reset();
    NetworkController second (config, serverInfo);
    ASSERT_TRUE (second.start());

    clientEvents.connecting = true;
    // The attempt made when the node was added was skipped and is not repeated, so it is asked for
    // here.
    clientEvents.connectLater (1001);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.countStartingWith ("Failed connection to: ") > 0; }));
    // The failure came from the old address; the table had not yet been given the new one.
    EXPECT_EQ (client.getNodeStateManager().getNode (1001)->getSocketAddress().port, firstPort);

    // No further attempt is requested by the test. The connection has to follow from the node's
    // update, which AutoConnect answers.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return clientEvents.isConnectedAt (1001, second.getTcpPort()); }, 20000));
}

namespace
{
    /** Connects to a server when the node table reports it added, and never by itself again: a client
        written the way the controller's own notes show it.
    */
    struct ConnectWhenAdded : public INodeStateManager::Listener
    {
        // Only additions are answered. When the address of a known node changes, this listener
        // does nothing, so a new attempt has to come from the controller.
        explicit ConnectWhenAdded (NetworkController& c) : controller (c)   { controller.getNodeStateManager().addListener (this); }
        ~ConnectWhenAdded() override                                        { controller.getNodeStateManager().removeListener (this); }

        void nodeAdded (INode* n) override
        {
            // Connecting blocks: not from inside the node table's notification.
            juce::MessageManager::callAsync ([this, id = n->getId(), alive = std::weak_ptr<bool> (token)]
            {
                // The object may have been destroyed since the call was posted, so this is checked
                // before the controller member is touched.
                if (! alive.expired())
                    if (auto* node = controller.getNodeStateManager().getNode (id))
                        node->connect();
            });
        }

        NetworkController& controller;
        std::shared_ptr<bool> token = std::make_shared<bool> (true);
    };

    /** A server's DNS-SD record as the daemon hands it over resolved. */
    DnsSdInstance recordOf (const NodeInfo& server, int port, const juce::String& creationDate)
    {
        // The id travels as decimal text. The type is fixed, so only servers may be passed in; the
        // creation date is what tells a restarted server's record from its earlier one.
        return { server.name, "127.0.0.1", port,
                 { { "type", "Server" }, { "id", juce::String (server.id) }, { "crDate", creationDate } } };
    }
}

TEST_F (ControllerNetTest, AClientGivenTheAddressARestartedServerLeftConnectsOnceTheServersCurrentRecordArrives)
{
    const NodeInfo serverInfo { 1001, NodeType::Server, "MDM (restarted)" };

    // The server started again: the same id, another port; nothing listens on the old one.
    auto first = std::make_unique<NetworkController> (testConfig(), serverInfo);
    ASSERT_TRUE (first->start());
    // The first server is started only to obtain a port that was really in use and is closed by
    // the time the client tries it.
    const auto stalePort = first->getTcpPort();
    first.reset();

    NetworkController server (testConfig(), serverInfo);
    ASSERT_TRUE (server.start());
    // If the system handed out the same port again, the stale address would work and prove
    // nothing.
    ASSERT_NE (server.getTcpPort(), stalePort);

    struct Case
    {
        const char* staleAddressFrom;
        bool staleInNodeTable;  // else from a DNS-SD record that the current one then changes
        // Each round has its own id: the server lives through both, and its entry for the first
        // client must not be taken for the second.
        juce::int64 clientId;
    };

    for (const auto& c : { Case { "a DNS-SD record not yet withdrawn", false, 2002 },
                           Case { "an old entry of the client's node table", true, 2003 } })
    {
        SCOPED_TRACE (c.staleAddressFrom);
        // New for each round, so that a failure logged in the first one cannot satisfy the wait in
        // the second.
        LogCapture log;

        // Browsing a service type nobody registers: the test alone hands the client its records.
        NetworkController client (testConfig(), { c.clientId, NodeType::ControlClient, "client" });
        // Registered before the stale address is given, since it reacts only at the moment the
        // node is added.
        ConnectWhenAdded connector (client);
        ASSERT_TRUE (client.start());
        auto& discovery = client.getServerDiscovery();

        // Either way the node is added with the stale port, which makes the connector try it; only
        // the source of the address differs.
        if (c.staleInNodeTable)
            client.getNodeStateManager().createAndAddNode ({ juce::IPAddress ("127.0.0.1"), (juce::uint16) stalePort },
                                                           serverInfo.id, serverInfo.type, serverInfo.name);
        else
            discovery.instanceAdded (recordOf (serverInfo, stalePort, "2026-01-05T10:00:00.000Z"));

        // Passes the record on now instead of leaving it to the discovery's own timing.
        discovery.deliverPendingEvents();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return log.contains ("Failed connection to: 127.0.0.1:" + juce::String (stalePort)); }));

        // The same name and id with the current port, created one second after the stale record.
        discovery.instanceAdded (recordOf (serverInfo, server.getTcpPort(), "2026-01-05T10:00:01.000Z"));
        discovery.deliverPendingEvents();

        // The connector has made its one attempt, so this connection shows that the controller
        // tries again by itself when the address changes.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return bothConnected (client, server); })) << log.getLines().joinIntoString ("\n");
        EXPECT_EQ (client.getNodeStateManager().getNode (serverInfo.id)->getSocketAddress().port, server.getTcpPort());
    }
}

TEST_F (ControllerNetTest, ForgedDatagramsNeitherGrowTheNodeTableWithoutEndNorEndAConnectedClient)
{
    auto config = testConfig();
    // Far below the 200 announces sent, so the limit is certain to be reached.
    config.nodeLimits.maximumUnconnectedNodes = 8;
    NetworkController server (config, { 1001, NodeType::Server, "MDM (test)" });
    NetworkController client (testConfig(), { 2002, NodeType::ControlClient, "client" });
    ASSERT_TRUE (server.start() && client.start());
    connectDirectly (client, server);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return bothConnected (client, server); }));

    // Forged announces from one socket (so from one address), and a goodbye in the client's name.
    DatagramReceiver forger;
    // Used for every datagram. Writing a message sets the size anew, and only that many bytes are
    // sent, not the whole 1000.
    Packet packet (1000, Packet::udpTransport);

    for (int i = 0; i < 200; ++i)
    {
        AnnounceMessage announce;
        // 200 different ids, 5000 to 5199, each of which would be a node of its own.
        announce.nodeId = 5000 + i;
        announce.nodeType = NodeType::ControlClient;
        // Replies to the announces come back to this socket, where they are counted at the end.
        announce.udpPort = forger.getPort();
        packet.writeMessage (announce);
        forger.socket.write ("127.0.0.1", server.getUdpPort(), packet.data.data(), packet.size);
    }

    GoodByeMessage goodBye;
    // The id of the connected client. A goodbye that arrives by UDP must not remove a node whose
    // TCP connection is up.
    goodBye.nodeId = 2002;
    packet.writeMessage (goodBye);
    forger.socket.write ("127.0.0.1", server.getUdpPort(), packet.data.data(), packet.size);

    // Meter data from the same socket: once it is handled, the datagrams before it have been judged.
    // A datagram may be dropped, so it goes again until one is handled.
    bool meterHandled = false;
    server.getMessageClientMap().addHandler<MeterMessage> ([&] (const MeterMessage&) { meterHandled = true; });
    const auto meter = payloadOf (MeterMessage());

    // The condition itself sends and pumps for 20 ms, so each check of it is one more attempt.
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        forger.socket.write ("127.0.0.1", server.getUdpPort(), meter.data(), (int) meter.size());
        pumpMessagesFor (20);
        return meterHandled;
    }));

    // The connected client and the 8 unconnected nodes allowed; the other 192 ids left no entry.
    EXPECT_EQ (server.getNodeStateManager().getNumNodes(), 1 + 8);
    ASSERT_NE (server.getNodeStateManager().getNode (2002), nullptr);
    EXPECT_TRUE (server.getNodeStateManager().getNode (2002)->isConnected());

    int numReplies = 0;

    // Ends at the first 100 ms without a datagram.
    while (! forger.receive (100).empty())
        ++numReplies;

    // The 200 announces share one address, so a reply to each would have given 200.
    EXPECT_EQ (numReplies, 1) << "one reply per address and interval";
}

TEST_F (ControllerNetTest, AClientWithoutAUdpReceiverAnnouncesNoPortAndGetsNoMeterDataWhileOthersDo)
{
    auto quiet = testConfig();
    // Only the UDP side is switched off: this client still connects over TCP like the others.
    quiet.receivesUdp = false;
    NetworkController server (testConfig(), { 1001, NodeType::Server, "MDM (test)" });
    NetworkController withoutUdp (quiet, { 2001, NodeType::ControlClient, "plug-in" });
    NetworkController withUdp (testConfig(), { 2002, NodeType::ControlClient, "window" });
    ASSERT_TRUE (server.start() && withoutUdp.start() && withUdp.start());
    // Accepts both 0 and a negative number as "no port".
    EXPECT_LE (withoutUdp.getUdpPort(), 0);

    int metersWithout = 0, metersWith = 0;
    withoutUdp.getMessageClientMap().addHandler<MeterMessage> ([&] (const MeterMessage&) { ++metersWithout; });
    withUdp.getMessageClientMap().addHandler<MeterMessage> ([&] (const MeterMessage&) { ++metersWith; });

    connectDirectly (withoutUdp, server);
    connectDirectly (withUdp, server);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return bothConnected (withoutUdp, server) && bothConnected (withUdp, server); }));
    // The server knows the port from the client's announce, so this shows that the lack of one was
    // passed on.
    EXPECT_LE (server.getNodeStateManager().getNode (2001)->getUdpPort(), 0);

    MeterMessage meter;
    server.sendMessage (meter, TransportMode::UdpToAllNodes);

    // The other client's copy proves that the message was sent; without it, a count of 0 below
    // would mean nothing.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return metersWith > 0; }));
    // Extra time for a datagram that wrongly went to the client without a receiver.
    pumpMessagesFor (100);
    EXPECT_EQ (metersWithout, 0);
}
