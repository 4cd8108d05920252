/*
 * Describes a device's meter groups in its tree and sends their readings as one message. Nothing
 * is read until the device tree is found below a "Node", which gives the message its uid. Reading
 * and sending are separate steps that share the message: a read refills it, and a send passes on
 * what it holds.
 */
#include "device_server/app/MeterServer.h"

#include "shared/network/MaronelNetworkException.h"

#include <utility>

namespace
{
    const juce::Identifier metersType ("Meters");
    const juce::Identifier meterGroupType ("MtrGrp");
    const juce::Identifier meterType ("Mtr");
    const juce::Identifier nodeType ("Node");
    const juce::Identifier nameProperty ("name");
    const juce::Identifier countProperty ("count");
    const juce::Identifier keyProperty ("key");
    const juce::Identifier uidProperty ("uid");
}

MeterServer::MeterServer (shared::Device& device, maronel::network::MessageBroadcaster& b)
    : deviceTree (device.tree), broadcaster (b)
{
    message.nodeUid = 0;
    message.deviceKey = 0;

    metersTree = deviceTree.getChildWithName (metersType);

    // A device tree that already has this child keeps it, rather than getting a second one.
    if (! metersTree.isValid())
    {
        metersTree = juce::ValueTree (metersType);
        deviceTree.appendChild (metersTree, nullptr);
    }

    deviceTree.addListener (this);
    valueTreeParentChanged (deviceTree); // the device may already be published
}

MeterServer::~MeterServer()
{
    deviceTree.removeListener (this);
}

// A key of -1 asks for a new group: it gets the number of groups held so far, so the third one
// gets 2, and a node in the tree. With another key only the spec and its reader are stored, and
// that key is returned.
int MeterServer::addMeterGroup (MeterGroupSpec spec, Reader reader)
{
    auto index = spec.key;

    if (index == -1)
    {
        index = (int) groups.size();
        spec.key = index;

        juce::ValueTree group (meterGroupType, { { nameProperty, spec.name }, { countProperty, spec.count }, { keyProperty, index } });

        for (const auto& meterName : spec.meterNames)
            group.appendChild (juce::ValueTree (meterType, { { nameProperty, meterName } }), nullptr);

        // Attached last, with its meters in place, so that listeners hear of a complete group in
        // one step.
        metersTree.appendChild (group, nullptr);
    }

    groups.push_back ({ std::move (spec), std::move (reader) });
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

    // The values follow the order in which the groups were added.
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
    }
    catch (const maronel::network::MaronelNetworkException& e)
    {
        // Levels that do not fit one datagram are dropped; the timer calls again, so say it once.
        if (! std::exchange (reportedSendFailure, true))
            juce::Logger::writeToLog ("Meter data of device " + juce::String (message.deviceKey) + " not sent: " + e.what());
    }
}

void MeterServer::valueTreeParentChanged (juce::ValueTree&)
{
    for (auto tree = deviceTree; tree.isValid(); tree = tree.getParent())
    {
        if (tree.hasType (nodeType))
        {
            // Copied at this moment only, so the node needs its uid before the device is put below
            // it.
            message.nodeUid = (juce::int64) tree[uidProperty];
            message.deviceKey = (int) deviceTree[keyProperty];
            enabled = true;
            return;
        }
    }
}
