#include "device_server/app/NetworkDeviceServer.h"

#include "device_server/app/RemoteClientList.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/sync/ValueTreeChangeApplier.h"
#include "shared/network/messages/ValueTreeMessage.h"

#include "TavraBuildSettings.h"

#include <algorithm>

using namespace maronel::network;

namespace treeIds = shared::treeIds;

NetworkDeviceServer::NetworkDeviceServer (NetworkController& c)
    : controller (c)
{
    devicesTree.setProperty (treeIds::version, juce::String (tavra::build::version), nullptr);

    synchroniser = std::make_unique<shared::ThrottledValueTreeSynchroniser> (nodeTree,
        [this] (const void* data, std::size_t numBytes) { sendChanges (data, numBytes); },
        shared::ThrottledValueTreeSynchroniser::allChanges);

    // The synchroniser is listening: these go out as changes like any later one.
    nodeTree.appendChild (devicesTree, nullptr);
    controller.getNodeStateManager().addListener (this);
    nodeTree.setProperty (treeIds::uid, controller.getNodeInfo().id, nullptr);

    controller.getMessageClientMap().addHandler<shared::messages::ValueTreeChangesMessage> (
        [this] (const shared::messages::ValueTreeChangesMessage& m) { applyRemoteChange (m); });
}

NetworkDeviceServer::~NetworkDeviceServer()
{
    controller.getMessageClientMap().removeHandler<shared::messages::ValueTreeChangesMessage>();
    controller.getNodeStateManager().removeListener (this);

    for (auto* manager : deviceManagers)
        manager->removeListener (this);

    synchroniser.reset();
}

void NetworkDeviceServer::setDeviceManager (shared::DeviceManager* manager)
{
    if (manager == nullptr)
        return;

    if (std::find (deviceManagers.begin(), deviceManagers.end(), manager) == deviceManagers.end())
        deviceManagers.push_back (manager);

    manager->addListener (this);
}

void NetworkDeviceServer::deviceAdded (shared::Device* device)
{
    if (device == nullptr || ! device->tree.hasProperty (treeIds::name) || ! device->tree.hasProperty (treeIds::key))
        return;

    // A manager replays its devices to a listener added again; publish each tree once.
    if (devicesTree.indexOf (device->tree) >= 0)
        return;

    devicesTree.appendChild (device->tree, nullptr);
}

void NetworkDeviceServer::deviceRemoved (shared::Device* device)
{
    if (device != nullptr)
        devicesTree.removeChild (device->tree, nullptr);
}

void NetworkDeviceServer::nodeConnected (INode* node)
{
    if (node == nullptr)
        return;

    shared::messages::FullValueTreeMessage message;

    {
        juce::MemoryOutputStream out (message.payload, false);
        nodeTree.writeToStream (out);
    }

    send (message, TransportMode::TcpToConnection, node->getConnectionId());

    RemoteClientList::setRemoteClientProperty (node->getAddress(), treeIds::name, node->getName());
    RemoteClientList::setRemoteClientProperty (node->getAddress(), treeIds::connected, true);
}

void NetworkDeviceServer::nodeDisconnected (INode* node)
{
    if (node != nullptr)
        RemoteClientList::setRemoteClientProperty (node->getAddress(), treeIds::connected, false);
}

void NetworkDeviceServer::applyRemoteChange (const shared::messages::ValueTreeChangesMessage& message)
{
    // The synchroniser hears the applied changes and sends them to every client, the sender included.
    if (! shared::applyValueTreeChanges (nodeTree, message.payload.getData(), message.payload.getSize(),
                                         nullptr, shared::ApplyMode::propertyChangesOnly))
        juce::Logger::writeToLog ("Changes from " + message.address + " applied only in part");
}

void NetworkDeviceServer::sendChanges (const void* data, std::size_t numBytes)
{
    // Runs on the message thread and on the synchroniser's timer thread: each send has its own message.
    shared::messages::ValueTreeChangesMessage message;
    message.payload.replaceAll (data, numBytes);
    send (message, TransportMode::TcpToAllConnections, -1);
}

void NetworkDeviceServer::send (MaronelBaseMessage& message, TransportMode mode, int target)
{
    try
    {
        controller.sendMessage (message, mode, target);
    }
    catch (const MaronelNetworkException& e)
    {
        juce::Logger::writeToLog ("Tree message " + juce::String ((int) message.type) + " not sent: " + e.what());
    }
}
