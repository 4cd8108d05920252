/*
 * Builds command messages about a mirrored device and sends them to the server whose tree holds
 * that device. The three public send methods differ only in the payload and device key they put
 * into the message; all then go through sendOverServerConnection. That step climbs from the device
 * to its server node, finds the matching peer by "uid" and sends over that peer's connection. It
 * also passes on waiting mirror changes first.
 */
#include "control_app/shell/DeviceCommandSender.h"

#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/messages/Packet.h"

namespace treeIds = shared::treeIds;

DeviceCommandSender::DeviceCommandSender (maronel::network::NetworkController& networkController,
                                          const shared::NetworkDeviceClient* deviceMirrors)
    : controller (networkController), mirrors (deviceMirrors)
{
}

juce::ValueTree DeviceCommandSender::findServerNode (const juce::ValueTree& device)
{
    return shared::tree::findAncestorOfType (device, treeIds::Node);
}

shared::messages::DeviceCommandMessage DeviceCommandSender::makeMessage (const juce::ValueTree& device, int commandId,
                                                                          const juce::Array<juce::var>& arguments)
{
    // The array becomes a single var, so an empty argument list still travels as an empty array,
    // unlike the void payload sendToServerOf uses.
    return makePayloadMessage (device, commandId, arguments);
}

shared::messages::DeviceCommandMessage DeviceCommandSender::makePayloadMessage (const juce::ValueTree& device, int commandId,
                                                                                 const juce::var& payload)
{
    shared::messages::DeviceCommandMessage message;
    message.commandId = commandId;
    // An invalid tree yields a void var here and so key 0, which lets getLargestBlockArgument
    // build a message without a device.
    message.deviceKey = (int) device[treeIds::key];
    message.payload = payload;
    return message;
}

juce::int64 DeviceCommandSender::getLargestBlockArgument()
{
    // The message around an empty block, plus what the two var length prefixes (array and block) can
    // grow by for a block of up to the frame limit.
    static const juce::int64 largest = []
    {
        // Measured on a real message rather than added up by hand, so the result follows changes
        // to the message layout. With a limit of 1000 bytes and 40 for the empty message, 1000 -
        // 40 - 8 leaves 952. The static keeps the result after the first call.
        auto message = makeMessage ({}, 0, { juce::var (juce::MemoryBlock()) });
        maronel::network::Packet packet (0, maronel::network::Packet::tcpTransport);
        packet.writeMessage (message, (std::size_t) maronel::network::NetworkController::maximumTcpMessageSize);
        constexpr int lengthGrowth = 2 * 4;
        return (juce::int64) maronel::network::NetworkController::maximumTcpMessageSize - packet.size - lengthGrowth;
    }();

    return largest;
}

bool DeviceCommandSender::send (const juce::ValueTree& device, int commandId, const juce::Array<juce::var>& arguments)
{
    return sendPayload (device, commandId, arguments);
}

bool DeviceCommandSender::sendPayload (const juce::ValueTree& device, int commandId, const juce::var& payload)
{
    auto message = makePayloadMessage (device, commandId, payload);
    return sendOverServerConnection (device, message);
}

bool DeviceCommandSender::sendToServerOf (const juce::ValueTree& device, int commandId)
{
    auto message = makePayloadMessage (device, commandId, {});
    // Only the key changes; the device is still needed below to find the server.
    message.deviceKey = shared::CommandManager::applicationKey;
    return sendOverServerConnection (device, message);
}

bool DeviceCommandSender::sendOverServerConnection (const juce::ValueTree& device, shared::messages::DeviceCommandMessage& message)
{
    const auto server = findServerNode (device);

    if (! server.isValid())
        return false;

    auto* peer = controller.getNodeStateManager().getNode ((juce::int64) server[treeIds::uid]);

    // A negative connection id counts as not connected.
    if (peer == nullptr || peer->getConnectionId() < 0)
        return false;

    // Comes after the connection checks, so changes are not pushed for a server that cannot be
    // reached.
    if (mirrors != nullptr)
        mirrors->sendPendingChanges ((juce::int64) server[treeIds::uid]);

    try
    {
        controller.sendMessage (message, maronel::network::TransportMode::TcpToConnection, peer->getConnectionId());
    }
    catch (const maronel::network::MaronelNetworkException& e)
    {
        juce::Logger::writeToLog ("Command " + juce::String (message.commandId) + " not sent: " + e.what());
        return false;
    }

    return true;
}
