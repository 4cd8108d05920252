/*
 * Tells servers which meter groups have listeners and passes arriving levels to them. A listener
 * coming or going, or a node connecting, schedules an asynchronous sendRequests, which compares
 * what is wanted now with what each server was last told and sends the differences, plus a repeat
 * for a device with a new listener. Incoming data takes the other path, from a message map
 * straight to deliver.
 */
#include "shared/model/devices/MeterClient.h"

#include "shared/network/controller/NetworkController.h"
#include "shared/network/messages/MeterRequestMessage.h"

namespace shared
{
    using namespace maronel::network;

    MeterClient::MeterClient (NetworkController& c)
        : controller (c)
    {
        registerHandler (controller.getMessageClientMap());
        controller.getNodeStateManager().addListener (this);
        controller.setDatagramFilter (repeatFilter);
    }

    MeterClient::~MeterClient()
    {
        cancelPendingUpdate();
        controller.setDatagramFilter (nullptr);
        auto& nodes = controller.getNodeStateManager();
        nodes.removeListener (this);
        // The handlers hold this, so one left in a map would call into a destroyed client.
        nodes.forEachNode ([] (INode& node) { node.getMessageClientMap().removeHandler<messages::DeviceMeterDataMessage>(); });
        controller.getMessageClientMap().removeHandler<messages::DeviceMeterDataMessage>();
    }

    void MeterClient::registerHandler (MessageClientMap& map)
    {
        map.addHandler<messages::DeviceMeterDataMessage> ([this] (const auto& message) { deliver (message); });
    }

    void MeterClient::nodeAdded (INode* node)
    {
        if (node != nullptr)
            registerHandler (node->getMessageClientMap());
    }

    void MeterClient::nodeConnected (INode* node)
    {
        if (node != nullptr)
        {
            // With the entries gone, what was asked counts as 0, so each mask still wanted differs
            // from it and is sent again.
            forgetRequestsTo (node->getId());
            triggerAsyncUpdate();
        }
    }

    void MeterClient::nodeDisconnected (INode* node)
    {
        if (node != nullptr)
            forgetRequestsTo (node->getId());
    }

    void MeterClient::nodeRemoved (INode* node)
    {
        if (node != nullptr)
            forgetRequestsTo (node->getId());
    }

    void MeterClient::forgetRequestsTo (juce::int64 nodeId)
    {
        for (auto it = asked.begin(); it != asked.end();)
            it = it->first.first == nodeId ? asked.erase (it) : std::next (it);
    }

    void MeterClient::addListener (Listener* listener)
    {
        if (listener != nullptr && ! listeners.contains (listener))
        {
            listeners.add (listener);
            // Both steps serve the new listener: the filter lets the next frames pass even when
            // they repeat, and the request goes out again even when another listener already has
            // the group.
            repeatFilter->deliverNextFrames();
            wantFreshFrame.insert ({ listener->nodeUid, listener->deviceKey });
            triggerAsyncUpdate();
        }
    }

    void MeterClient::removeListener (Listener* listener)
    {
        if (listeners.contains (listener))
        {
            listeners.remove (listener);
            triggerAsyncUpdate();
        }
    }

    void MeterClient::sendRequests()
    {
        cancelPendingUpdate();

        // One mask per device, the union of its listeners' groups. emplace below leaves an
        // existing entry alone, so 0 is added only for devices with no listener left.
        std::map<DeviceAddress, juce::int64> wanted;
        listeners.call ([&wanted] (Listener& l) { wanted[{ l.nodeUid, l.deviceKey }] |= MeterRequestMessage::groupBit (l.groupIndex); });

        // Devices asked for before and no more are withdrawn.
        for (const auto& [device, groups] : asked)
            wanted.emplace (device, 0);

        auto& nodes = controller.getNodeStateManager();

        for (const auto& [device, groups] : wanted)
        {
            const auto before = asked.find (device);
            const auto heard = before != asked.end() ? before->second : 0;
            const auto fresh = wantFreshFrame.count (device) > 0;

            // If a server last heard groups 0 and 2 and exactly these are still wanted, nothing is
            // sent unless a new listener joined.
            if (groups == heard && ! (fresh && groups != 0))
                continue;

            // Only the node lookup is done under the lock; the id is copied out so that sending
            // happens without it.
            int connectionId = -1;

            {
                const juce::ScopedLock sl (nodes.getLock());

                if (auto* node = nodes.getNode (device.first); node != nullptr && node->isConnected())
                    connectionId = node->getConnectionId();
            }

            // A server that is not connected hears it all once it is.
            if (connectionId == -1)
                continue;

            MeterRequestMessage request;
            request.deviceKey = device.second;
            request.groups = groups;
            controller.sendMessage (request, TransportMode::TcpToConnection, connectionId);

            // Recorded only after a send, so a device skipped above still counts as unasked on the
            // next run.
            if (groups == 0)
                asked.erase (device);
            else
                asked[device] = groups;
        }

        wantFreshFrame.clear();
    }

    void MeterClient::deliver (const messages::DeviceMeterDataMessage& message)
    {
        listeners.call ([&message] (Listener& l)
        {
            if (l.nodeUid != message.nodeUid || l.deviceKey != message.deviceKey)
                return;

            // Tested as a signed number before the cast to size_t, where a negative index would
            // become huge.
            if (! juce::isPositiveAndBelow (l.groupIndex, (int) message.meterValues.size()))
                return; // the owner asked for a group this device does not send

            // The levels point into the message, so a listener that keeps them needs its own copy.
            l.meterValuesChanged (message.meterValues[(size_t) l.groupIndex].getArray());
        });
    }
}
