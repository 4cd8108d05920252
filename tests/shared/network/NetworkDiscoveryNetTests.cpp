/*
 * Runs a client controller in this process against a device server in a child process over real
 * sockets, from discovery through messages both ways to the server's stop and restart. Listener
 * callbacks and message handlers fill the client's containers, and the test pumps the message loop
 * until they reach the expected state. The server reports what it received as commands, showing
 * the sequence number and transport seen at the far end. The steps depend on one another, since
 * sequence numbers run on from the messages sent before.
 */
#include "shared/network/controller/NetworkController.h"

#include "tests/support/network/ControllerTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <map>

using namespace maronel::network;
using namespace tavra::test::controller;
using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;

namespace
{
    constexpr juce::int64 serverId = 7001;
    constexpr juce::int64 clientId = 7002;

    /** The device server, in a process of its own (tests/shared/network/peer). */
    struct PeerProcess
    {
        // A failed ASSERT returns from the test early; killing the child here keeps it from
        // outliving the test.
        ~PeerProcess()      { stop(); }

        bool start (const juce::String& serviceType, int broadcastPort)
        {
            // The final 0 asks for no output pipes, so nothing here has to drain them.
            return process.start (juce::StringArray { TAVRA_NETWORK_TEST_PEER, "--service", serviceType, "--name", "MDM (peer)",
                                                      "--id", juce::String (serverId), "--broadcast-port", juce::String (broadcastPort) },
                                  0);
        }

        bool waitForExit (int timeoutMs)    { return process.waitForProcessToFinish (timeoutMs); }
        void stop()                         { if (process.isRunning()) process.kill(); }

        juce::ChildProcess process;
    };

    struct Received
    {
        int key = 0;        // command id or device key
        // -1 means never filled in. Reading a missing map key with [] creates such an entry, and
        // the comparison then fails.
        int sequence = -1;
        int transport = -1;
    };

    /** The client side: connects to the server as soon as discovery reports it, and records what
        arrives from it.
    */
    struct Client : public INodeStateManager::Listener
    {
        Client (const juce::String& serviceType, int broadcastPort)
            : controller ([&] { NetworkControllerConfig c; c.serviceType = serviceType; c.udpPort = broadcastPort; return c; }(),
                          { clientId, NodeType::ControlClient, "Tavra Desktop App" })
        {
            controller.getNodeStateManager().addListener (this);
            controller.getMessageClientMap().addHandler<MeterMessage> ([this] (const MeterMessage& m)
            {
                meters[m.deviceKey] = { m.deviceKey, m.sequence, m.transport };
            });
        }

        ~Client() override
        {
            // The containers are declared after controller and so destroyed before it.
            // Unregistering first keeps a late notification from writing to a dead events array.
            controller.getNodeStateManager().removeListener (this);
        }

        void nodeAdded (INode* node) override
        {
            events.add ("added");

            // Registered before the connect below is even posted, so commands the server sends
            // right after connecting find their handler. A restarted server is added as a node
            // again and gets the handler anew.
            node->getMessageClientMap().addHandler<Command> ([this] (const Command& c)
            {
                // An echo has four bytes: message id, sequence, transport, key. The payload 106,
                // 1, 1, 11 becomes key 11, sequence 1, transport 1, paired with type 106. Echoes
                // of other sizes are ignored.
                if (c.commandId != echoCommand)
                    commands[c.commandId] = { c.commandId, c.sequence, c.transport };
                else if (c.payload.size() == 4)
                    echoes.push_back ({ { (int) c.payload[3], (int) c.payload[1], (int) c.payload[2] }, (int) c.payload[0] });
            });

            // Connecting blocks: not from inside the node table's notification.
            juce::MessageManager::callAsync ([this, id = node->getId()]
            {
                // Looks the node up again by id, since it may have left the table between the post
                // and this call.
                if (auto* n = controller.getNodeStateManager().getNode (id))
                    n->connect();
            });
        }

        void nodeRemoved (INode*) override          { events.add ("removed"); }
        void nodeUpdated (INode*) override          { events.add ("updated"); }
        void nodeConnected (INode*) override        { events.add ("connected"); }
        void nodeDisconnected (INode*) override     { events.add ("disconnected"); }

        INode* server()     { return controller.getNodeStateManager().getNode (serverId); }

        // Returns the first match as a pointer into echoes. A later push_back can move the
        // elements, so use the result before pumping messages again.
        const Received* echoOf (int type, int key) const
        {
            for (auto& [received, echoedType] : echoes)
                if (echoedType == type && received.key == key)
                    return &received;

            return nullptr;
        }

        // 0 means the server is not listed. The test expects a date above 0, or above the earlier
        // one, so an absent server fails it.
        juce::int64 serverCreationDate()
        {
            for (auto& entry : controller.getServerDiscovery().getServers())
                if (entry.id == serverId)
                    return entry.crDate;

            return 0;
        }

        NetworkController controller;
        juce::StringArray events;
        std::map<int, Received> commands, meters;
        std::vector<std::pair<Received, int>> echoes; // what the server received, and its message id
    };

    /** The next datagram sent to the configured broadcast port, or an empty one after a while. */
    std::vector<juce::uint8> nextDatagram (juce::DatagramSocket& socket)
    {
        // Larger than any UDP payload, so no datagram is cut short.
        std::vector<juce::uint8> bytes (65536);
        // The 100 ms limit hands control back to the caller's wait loop when nothing arrives. A
        // read error gives -1, which becomes an empty result.
        const auto n = socket.waitUntilReady (true, 100) == 1 ? socket.read (bytes.data(), (int) bytes.size(), false) : 0;
        bytes.resize ((size_t) juce::jmax (0, n));
        return bytes;
    }

    /** Reads datagrams sent to the configured broadcast port until one matches. */
    std::optional<MeterMessage> receiveMeter (juce::DatagramSocket& socket, int key)
    {
        std::optional<MeterMessage> found;

        // Datagrams that don't match are consumed and lost, so callers have to ask for messages in
        // the order they were sent.
        tavra::test::waitUntil ([&]
        {
            const auto bytes = nextDatagram (socket);

            if (bytes.empty() || bytes[0] != MeterMessage::messageId)
                return false;

            MeterMessage meter;
            auto stream = NetworkStream::forReading (bytes.data(), bytes.size());
            meter.deserialise (stream);

            if (meter.deviceKey == key)
                found = meter;

            return found.has_value();
        });

        return found;
    }

    bool receiveGoodBye (juce::DatagramSocket& socket)
    {
        return tavra::test::waitUntil ([&]
        {
            const auto bytes = nextDatagram (socket);
            return ! bytes.empty() && bytes[0] == 101;
        });
    }
}

TEST (NetworkDiscovery, FindsAServerInAnotherProcessTalksInEveryModeAndFollowsItsRestart)
{
    if (hasDefaultRoute())
        GTEST_SKIP() << "needs the private test network (scripts/with-test-network.sh)";

    const auto serviceType = makeUniqueServiceType();
    juce::DatagramSocket broadcastPort (false);
    // Port 0 lets the system choose a free port. Binding comes before the client and the peer are
    // set up, as both are given the number.
    ASSERT_TRUE (broadcastPort.bindToPort (0));

    Client client (serviceType, broadcastPort.getBoundPort());
    ASSERT_TRUE (client.controller.start());

    PeerProcess peer;
    ASSERT_TRUE (peer.start (serviceType, broadcastPort.getBoundPort()));

    // Found by DNS-SD, connected over TCP, announced both ways: the server sends its five messages
    // only once it has the client's Announce.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return client.events.contains ("connected"); })) << client.events.joinIntoString (",");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return client.commands.size() == 2 && client.meters.size() == 2; }));

    // The server's Announce was its message 0.
    EXPECT_EQ (client.commands[1].sequence, 1);
    EXPECT_EQ (client.commands[1].transport, Packet::tcpTransport);
    EXPECT_EQ (client.commands[2].sequence, 2);
    // Meters go on with the numbers after the commands: one counter serves TCP and UDP.
    EXPECT_EQ (client.meters[3].sequence, 3);
    EXPECT_EQ (client.meters[3].transport, Packet::udpTransport);
    EXPECT_EQ (client.meters[4].sequence, 4);

    const auto serverBroadcast = receiveMeter (broadcastPort, 5);
    ASSERT_TRUE (serverBroadcast.has_value());
    EXPECT_EQ (serverBroadcast->sequence, 5);

    // The client's turn; and a spoofed command and tree change by UDP that must change nothing.
    auto* server = client.server();
    ASSERT_NE (server, nullptr);

    Command command;
    command.commandId = 11;
    // The last argument depends on the mode: a connection id here, -1 for all connections, a UDP
    // port for unicast, whose target address travels in the meter itself.
    client.controller.sendMessage (command, TransportMode::TcpToConnection, server->getConnectionId());
    command.commandId = 12;
    client.controller.sendMessage (command, TransportMode::TcpToAllConnections, -1);

    MeterMessage meter;
    meter.address = server->getAddress();
    meter.deviceKey = 13;
    client.controller.sendMessage (meter, TransportMode::UdpUnicast, server->getUdpPort());
    meter.deviceKey = 14;
    client.controller.sendMessage (meter, TransportMode::UdpToAllNodes);
    meter.deviceKey = 15;
    // Takes sequence 5 but goes to the test's own socket, so the expected echoes jump from 4 to 6.
    client.controller.sendMessage (meter, TransportMode::UdpBroadcast);

    juce::DatagramSocket spoofer (false);
    ASSERT_TRUE (spoofer.bindToPort (0));
    Command reboot;
    reboot.commandId = 666;
    TreeChangeMessage change;
    change.changes.append ("spoof", 5);

    for (auto* message : std::initializer_list<const BaseMessage*> { &reboot, &change })
    {
        const auto bytes = payloadOf (*message);
        spoofer.write (server->getAddress(), server->getUdpPort(), bytes.data(), (int) bytes.size());
    }

    command.commandId = 16;
    client.controller.sendMessage (command, TransportMode::TcpToConnection, server->getConnectionId());

    // Meters 13 and 14 are awaited separately because UDP has no fixed order relative to command
    // 16 on TCP. The extra 300 ms gives late echoes time to arrive.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return client.echoOf (106, 16) && client.echoOf (107, 13) && client.echoOf (107, 14); }));
    pumpMessagesFor (300);

    struct Expected { int type, key, sequence, transport; };

    // 106 marks a command and 107 a meter; transport 1 is TCP and 0 is UDP. Command 11 has
    // sequence 1, so command 16, five messages later, has 6.
    for (auto& e : { Expected { 106, 11, 1, 1 }, Expected { 106, 12, 2, 1 }, Expected { 107, 13, 3, 0 },
                     Expected { 107, 14, 4, 0 }, Expected { 106, 16, 6, 1 } })
    {
        const auto* echo = client.echoOf (e.type, e.key);
        ASSERT_NE (echo, nullptr) << e.key;
        EXPECT_EQ (echo->sequence, e.sequence) << e.key;
        EXPECT_EQ (echo->transport, e.transport) << e.key;
    }

    EXPECT_EQ (client.echoOf (106, 666), nullptr);
    EXPECT_EQ (client.echoOf (105, -1), nullptr);

    // This datagram has waited in the socket since it was sent. It has to be read before the
    // goodbye is looked for, as that search would discard it.
    const auto clientBroadcast = receiveMeter (broadcastPort, 15);
    ASSERT_TRUE (clientBroadcast.has_value());
    EXPECT_EQ (clientBroadcast->sequence, 5);

    // The server stops: its goodbye goes to the broadcast port, where no node listens; the client
    // sees the connection go and the DNS-SD registration withdrawn.
    const auto firstCreationDate = client.serverCreationDate();
    EXPECT_GT (firstCreationDate, 0);

    command.commandId = stopCommand;
    client.controller.sendMessage (command, TransportMode::TcpToConnection, server->getConnectionId());

    EXPECT_TRUE (receiveGoodBye (broadcastPort));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return client.events.contains ("disconnected") && client.events.contains ("removed"); }))
        << client.events.joinIntoString (",");
    EXPECT_EQ (client.server(), nullptr);
    EXPECT_TRUE (peer.waitForExit (tavra::test::waitLimitMs));

    // Started again, it comes back under the same name with a new creation date.
    client.events.clear();
    PeerProcess restarted;
    ASSERT_TRUE (restarted.start (serviceType, broadcastPort.getBoundPort()));

    // The events were emptied before the restart, since the first session's entry would otherwise
    // end this wait at once.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return client.events.contains ("connected"); })) << client.events.joinIntoString (",");
    EXPECT_GT (client.serverCreationDate(), firstCreationDate);
}
