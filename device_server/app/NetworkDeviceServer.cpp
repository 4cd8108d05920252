#include "device_server/app/NetworkDeviceServer.h"

#include "device_server/app/RemoteClientList.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/sync/ValueTreeChangeApplier.h"
#include "shared/network/sync/ValueTreeChangeRecords.h"
#include "shared/network/messages/ValueTreeMessage.h"

#include "TavraBuildSettings.h"

#include <algorithm>
#include <cmath>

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

    // A server that ended without stopping left them set.
    RemoteClientList::clearConnected();
}

NetworkDeviceServer::~NetworkDeviceServer()
{
    *alive = false;
    controller.getMessageClientMap().removeHandler<shared::messages::ValueTreeChangesMessage>();
    controller.getNodeStateManager().removeListener (this);

    for (auto* manager : deviceManagers)
        manager->removeListener (this);

    synchroniser.reset();
    RemoteClientList::clearConnected();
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

    sendWholeTree (node->getConnectionId());

    RemoteClientList::setRemoteClientProperty (node->getAddress(), treeIds::name, node->getName());
    RemoteClientList::setRemoteClientProperty (node->getAddress(), treeIds::connected, true);
}

void NetworkDeviceServer::sendWholeTree (int connectionId)
{
    // Clients that connect before the tree changes get the bytes written for the first of them.
    if (const auto changes = synchroniser->getNumChangesHeard(); wholeTree.isEmpty() || changes != wholeTreeChanges)
    {
        wholeTree.reset();
        juce::MemoryOutputStream out (wholeTree, false);
        nodeTree.writeToStream (out);
        wholeTreeChanges = changes;
    }

    shared::messages::FullValueTreeMessage message;
    message.payload = wholeTree;

    try
    {
        controller.sendMessage (message, TransportMode::TcpToConnection, connectionId);
    }
    catch (const MaronelNetworkException& e)
    {
        // A client without the tree must not stay as if it had it: it is let go, and gets the whole
        // tree again when it connects again.
        juce::Logger::writeToLog ("Whole tree of " + juce::String ((juce::int64) message.payload.getSize()) + " bytes not sent ("
                                  + juce::String (e.what()) + "): connection " + juce::String (connectionId) + " closed to resynchronise");

        // Not from inside the node table's notification that may have brought us here.
        juce::MessageManager::callAsync ([this, flag = alive, connectionId]
        {
            if (*flag)
                controller.disconnect (connectionId);
        });
    }
}

void NetworkDeviceServer::sendWholeTreeToEveryClient()
{
    std::vector<int> connectionIds;

    controller.getNodeStateManager().forEachNode ([&connectionIds] (INode& node)
    {
        if (node.isConnected())
            connectionIds.push_back (node.getConnectionId());
    });

    for (auto id : connectionIds)
        sendWholeTree (id);
}

void NetworkDeviceServer::nodeDisconnected (INode* node)
{
    if (node != nullptr)
        RemoteClientList::setRemoteClientProperty (node->getAddress(), treeIds::connected, false);
}

void NetworkDeviceServer::nodeRemoved (INode* node)
{
    if (node != nullptr && node->isConnected())
        RemoteClientList::setRemoteClientProperty (node->getAddress(), treeIds::connected, false);
}

bool NetworkDeviceServer::isClientChangeAllowed (const juce::ValueTree& node, const juce::Identifier& property, const juce::var& value)
{
    // A record that sets what is already there changes nothing (a client may echo the tree it got).
    if (const auto* current = node.getPropertyPointer (property); current != nullptr && current->equalsWithSameType (value))
        return true;

    if (property != treeIds::value || ! node.hasType (treeIds::param) || ! node.hasProperty (treeIds::value)
         || ! (bool) node.getProperty (treeIds::editable, true))
        return false;

    if (value.isString())
        return value.toString().length() <= maximumClientTextLength;

    return value.isInt() || value.isInt64() || value.isBool() || (value.isDouble() && std::isfinite ((double) value));
}

void NetworkDeviceServer::applyRemoteChange (const shared::messages::ValueTreeChangesMessage& message)
{
    // The synchroniser hears the applied changes and sends them to every client, the sender included;
    // the parameters' models hear them first and constrain them.
    if (! shared::applyCheckedPropertyChanges (nodeTree, message.payload.getData(), message.payload.getSize(),
                                               &NetworkDeviceServer::isClientChangeAllowed))
        refusedChanges.write (message.address, "Changes from " + message.address + " refused: a client sets only the value of an editable parameter");

    answerWriter (message);
}

void NetworkDeviceServer::answerWriter (const shared::messages::ValueTreeChangesMessage& message)
{
    // Read again now that the models have had their say: what differs from what was written goes back.
    const auto changes = shared::readPropertyChanges (nodeTree, message.payload.getData(), message.payload.getSize());

    if (! changes.has_value())
    {
        // It names nodes the server does not have (or cannot be read): the writer's mirror has drifted.
        sendWholeTree (message.connectionId);
        return;
    }

    juce::MemoryOutputStream records;

    for (const auto& change : *changes)
    {
        const auto* held = change.target.getPropertyPointer (change.property);

        if (held == nullptr)
            shared::writePropertyRemoved (nodeTree, records, change.target, change.property);
        else if (! held->equalsWithSameType (change.value))
            shared::writePropertyChanged (nodeTree, records, change.target, change.property);
    }

    if (records.getDataSize() == 0)
        return;

    shared::messages::ValueTreeChangesMessage answer;
    answer.payload.replaceAll (records.getData(), records.getDataSize());

    try
    {
        controller.sendMessage (answer, TransportMode::TcpToConnection, message.connectionId);
    }
    catch (const MaronelNetworkException&)
    {
        sendWholeTree (message.connectionId); // which lets the writer go if that cannot be sent either
    }
}

void NetworkDeviceServer::sendChanges (const void* data, std::size_t numBytes)
{
    // Runs on the message thread and on the synchroniser's timer thread: each send has its own message.
    shared::messages::ValueTreeChangesMessage message;
    message.payload.replaceAll (data, numBytes);

    try
    {
        controller.sendMessage (message, TransportMode::TcpToAllConnections, -1);
    }
    catch (const MaronelNetworkException& e)
    {
        juce::Logger::writeToLog ("Tree changes not sent (" + juce::String (e.what()) + "): every client gets the whole tree");

        // The tree belongs to the message thread; this may be the timer's.
        juce::MessageManager::callAsync ([this, flag = alive]
        {
            if (*flag)
                sendWholeTreeToEveryClient();
        });
    }
}
