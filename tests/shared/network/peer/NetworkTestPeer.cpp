// A device server for the discovery tests: advertises itself, and when a client has announced
// itself sends it one message in each transport mode; echoes every message that reaches its
// handlers back to the client over TCP, and stops when the client asks it to.
//
//   shared_network_test_peer --service TYPE --name NAME --id ID --broadcast-port PORT

#include "shared/network/controller/NetworkController.h"

#include "tests/support/network/ControllerTestSupport.h"

#include <juce_events/juce_events.h>

using namespace maronel::network;
using namespace tavra::test::controller;

namespace
{
    // Owns the controller and ties its events to replies: nodeConnected sends the five opening
    // messages, and the handlers bound in the constructor echo what arrives or end the program.
    class Peer : private INodeStateManager::Listener
    {
    public:
        Peer (const NetworkControllerConfig& config, const NodeInfo& info)
            : controller (config, info)
        {
            auto& map = controller.getMessageClientMap();

            map.addHandler<Command> ([this] (const Command& command)
            {
                if (command.commandId == stopCommand)
                {
                    // The controller is stopped before the dispatch loop is told to end, and the
                    // return keeps the stop command from being echoed.
                    controller.stop();
                    juce::MessageManager::getInstance()->stopDispatchLoop();
                    return;
                }

                echo (command, command.commandId);
            });

            map.addHandler<MeterMessage> ([this] (const MeterMessage& meter)         { echo (meter, meter.deviceKey); });
            // A tree change is echoed with -1 in the place where the other messages put their
            // command id or device key.
            map.addHandler<TreeChangeMessage> ([this] (const TreeChangeMessage& tree) { echo (tree, -1); });

            controller.getNodeStateManager().addListener (this);
        }

        ~Peer() override
        {
            // The controller is a member and so still exists here; the listener has to go before
            // this object does.
            controller.getNodeStateManager().removeListener (this);
        }

        bool start()    { return controller.start(); }

    private:
        /** Tells every announced client what arrived: [id, sequence, transport, key]. */
        void echo (const MaronelBaseMessage& received, int key)
        {
            Command reply;
            reply.commandId = echoCommand;
            // The client can tell from these four values which of its messages arrived and by
            // which transport.
            reply.payload = juce::Array<juce::var> { (int) received.type, received.sequence, received.transport, key };
            controller.sendMessage (reply, TransportMode::TcpToAllConnections, -1);
        }

        // The numbers 1 to 5 mark the transport: 1 and 2 are commands over TCP, to this connection
        // and to all; 3, 4 and 5 are meter messages over UDP, by unicast, to all nodes and by
        // broadcast.
        void nodeConnected (INode* client) override
        {
            Command command;
            command.commandId = 1;
            controller.sendMessage (command, TransportMode::TcpToConnection, client->getConnectionId());

            command.commandId = 2;
            controller.sendMessage (command, TransportMode::TcpToAllConnections, -1);

            MeterMessage meter;
            meter.address = client->getAddress();
            meter.deviceKey = 3;
            // For unicast the last argument is the client's UDP port, where the TCP sends pass a
            // connection id; the address travels in the message object.
            controller.sendMessage (meter, TransportMode::UdpUnicast, client->getUdpPort());

            meter.deviceKey = 4;
            controller.sendMessage (meter, TransportMode::UdpToAllNodes);

            meter.deviceKey = 5;
            controller.sendMessage (meter, TransportMode::UdpBroadcast);
        }

        NetworkController controller;
    };
}

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // The value is the argument after the name: with "--name Desk" it is "Desk". A name in last
    // place gives an empty string, as StringArray does for an index past its end.
    const auto option = [&args] (const char* name) { return args[args.indexOf (name) + 1]; };

    // Created before the peer and therefore destroyed after it, so JUCE's message system is there
    // for the controller's whole life.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    NetworkControllerConfig config;
    config.serviceType = option ("--service");
    config.udpPort = option ("--broadcast-port").getIntValue();
    config.dnsSdRetryIntervalMs = 200;

    Peer peer (config, { option ("--id").getLargeIntValue(), NodeType::Server, option ("--name") });

    // The exit code 1 lets whoever launched the peer see that it did not start.
    if (! peer.start())
        return 1;

    // Blocks until the handler for the stop command ends the loop.
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
