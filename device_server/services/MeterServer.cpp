#include "device_server/services/MeterServer.h"

#include "shared/model/tree/TreeIds.h"
#include "shared/network/messages/MaronelNetworkException.h"

#include <utility>

namespace treeIds = shared::treeIds;

MeterServer::MeterServer (shared::Device& device, maronel::network::MessageBroadcaster& b)
    : deviceTree (device.tree), broadcaster (b)
{
    message.nodeUid = 0;
    message.deviceKey = 0;

    metersTree = deviceTree.getChildWithName (treeIds::Meters);

    if (! metersTree.isValid())
    {
        metersTree = juce::ValueTree (treeIds::Meters);
        deviceTree.appendChild (metersTree, nullptr);
    }

    deviceTree.addListener (this);
    valueTreeParentChanged (deviceTree); // the device may already be published
}

MeterServer::~MeterServer()
{
    deviceTree.removeListener (this);
}

int MeterServer::addMeterGroup (MeterGroupDescription description, Reader reader)
{
    auto index = description.key;

    if (index == -1)
    {
        index = (int) groups.size();
        description.key = index;

        juce::ValueTree group (treeIds::MtrGrp, { { treeIds::name, description.name }, { treeIds::count, description.count }, { treeIds::key, index } });

        for (const auto& meterName : description.meterNames)
            group.appendChild (juce::ValueTree (treeIds::Mtr, { { treeIds::name, meterName } }), nullptr);

        metersTree.appendChild (group, nullptr);
    }

    groups.push_back ({ std::move (description), std::move (reader) });
    return index;
}

void MeterServer::sendMeters()
{
    if (readMeters())
        sendReadMeters();
}

bool MeterServer::readMeters()
{
    if (! enabled)
        return false;

    message.meterValues.clear();

    for (const auto& group : groups)
        if (group.reader)
            message.meterValues.push_back (group.reader());

    return true;
}

void MeterServer::sendReadMeters()
{
    // Without a client there is nobody to send to, and no sequence number is used up.
    if (! broadcaster.hasConnections())
        return;

    try
    {
        broadcaster.sendMessage (message, maronel::network::TransportMode::UdpToAllNodes);
        reportedSendFailure = false;
    }
    catch (const maronel::network::MaronelNetworkException& e)
    {
        // Levels that do not fit one datagram are dropped; the timer calls again, so say it once
        // for each run of failures.
        if (! std::exchange (reportedSendFailure, true))
            juce::Logger::writeToLog ("Meter data of device " + juce::String (message.deviceKey) + " not sent: " + e.what());
    }
}

void MeterServer::valueTreeParentChanged (juce::ValueTree&)
{
    for (auto tree = deviceTree; tree.isValid(); tree = tree.getParent())
    {
        if (tree.hasType (treeIds::Node))
        {
            message.nodeUid = (juce::int64) tree[treeIds::uid];
            message.deviceKey = (int) deviceTree[treeIds::key];
            enabled = true;
            return;
        }
    }
}
