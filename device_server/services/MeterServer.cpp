/*
 * Describes a device's meter groups in its tree and sends their levels to the clients that take
 * them. sendMeters finds the takers first, reads only the groups they want, compares the result
 * with the last frame and then sends and records it. sendLevels joins that path after the reading,
 * for levels the caller already has. Client events and publication of the device mark a fresh
 * frame as due or call takersChanged. One message object is reused for all frames and also holds
 * the device's key.
 */
#include "device_server/services/MeterServer.h"

#include "shared/model/tree/TreeIds.h"
#include "shared/network/controller/NetworkController.h"
#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/messages/MeterRequestMessage.h"

#include <utility>

namespace treeIds = shared::treeIds;
using maronel::network::MeterRequestMessage;

namespace
{
    bool isTaken (juce::int64 groupsTaken, size_t place)
    {
        // Past the request's bits only a client that takes everything takes a group.
        if (place >= (size_t) MeterRequestMessage::maximumGroups)
            return groupsTaken == ~(juce::int64) 0;

        return (groupsTaken & MeterRequestMessage::groupBit ((int) place)) != 0;
    }
}

MeterServer::MeterServer (shared::Device& device, maronel::network::MessageBroadcaster& b)
    : deviceTree (device.tree), broadcaster (b)
{
    // Placeholders until valueTreeParentChanged finds the server's node and fills in both.
    message.nodeUid = 0;
    message.deviceKey = 0;

    metersTree = deviceTree.getChildWithName (treeIds::Meters);

    if (! metersTree.isValid())
    {
        metersTree = juce::ValueTree (treeIds::Meters);
        deviceTree.appendChild (metersTree, nullptr);
    }

    deviceTree.addListener (this);
    broadcaster.getController().getNodeStateManager().addListener (this);
    // The listener hears only later changes, hence the direct call. During construction
    // takersChanged runs the empty base version, even for a derived class, so a subclass must
    // check the state itself once built.
    valueTreeParentChanged (deviceTree); // the device may already be published
}

MeterServer::~MeterServer()
{
    broadcaster.getController().getNodeStateManager().removeListener (this);
    deviceTree.removeListener (this);
}

int MeterServer::addMeterGroup (MeterGroupDescription description, Reader reader)
{
    auto index = description.key;

    if (index == -1)
    {
        // The next index is the number of groups so far: with two groups added, the third gets 2.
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

// Returns the union of the groups taken and, if given a list, adds the clients to it. Passing
// nullptr asks for the groups alone.
juce::int64 MeterServer::findTakers (std::vector<Taker>* takers) const
{
    juce::int64 groupsTaken = 0;

    if (! enabled)
        return groupsTaken;

    const auto& nodes = broadcaster.getController().getNodeStateManager();

    nodes.forEachNode ([&] (maronel::network::INode& node)
    {
        // A client that receives no datagrams (it announced no UDP port) cannot take meters.
        if (! node.isConnected() || node.getUdpPort() <= 0)
            return;

        if (const auto taken = nodes.getMeterGroupsTaken (node.getId(), message.deviceKey); taken != 0)
        {
            // One client taking binary 001 and another taking 100 give 101, so a group is read
            // once however many take it.
            groupsTaken |= taken;

            if (takers != nullptr)
                takers->push_back ({ node.getAddress(), node.getUdpPort() });
        }
    });

    return groupsTaken;
}

juce::int64 MeterServer::getGroupsTaken() const
{
    return findTakers (nullptr);
}

void MeterServer::sendMeters()
{
    std::vector<Taker> takers;
    const auto taken = findTakers (&takers);

    // Nobody to send to: the device's meters are not worth a request.
    if (takers.empty())
        return;

    message.meterValues = readGroups (taken);

    // Compared after reading, so unchanged levels save the datagram but not the reading.
    if (! isWorthSending (freshFrameDue, message.meterValues, lastSent, lastSentMs))
        return;

    send (takers);
    recordSent();
}

bool MeterServer::isWorthSending (bool freshWanted, const std::vector<juce::var>& levels,
                                  const std::vector<juce::var>& last, juce::uint32 lastMs)
{
    // Unsigned subtraction stays right when the millisecond counter wraps: last sent at 4294967000
    // and now at 704 gives 1000, so the keep-alive is due.
    return freshWanted || levels != last || juce::Time::getMillisecondCounter() - lastMs >= keepAliveMs;
}

std::vector<juce::var> MeterServer::readGroups (juce::int64 taken)
{
    std::vector<juce::var> levels;

    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].reader)
            levels.push_back (isTaken (taken, i) ? groups[i].reader() : juce::var());

    // With three readable groups and the first and third taken, this holds levels, void, levels;
    // the void keeps the third in its place.
    return levels;
}

// Sends without asking isWorthSending, so that decision is the caller's. The frame is still
// recorded and counts as the last one for later comparisons.
void MeterServer::sendLevels (std::vector<juce::var> levels)
{
    std::vector<Taker> takers;
    findTakers (&takers);

    if (takers.empty())
        return;

    message.meterValues = std::move (levels);
    send (takers);
    recordSent();
}

// Also runs after send has caught a failure, so a dropped frame is followed by another only when
// the levels change, the keep-alive is due or a fresh frame is wanted.
void MeterServer::recordSent()
{
    lastSent = message.meterValues;
    lastSentMs = juce::Time::getMillisecondCounter();
    freshFrameDue = false;
}

void MeterServer::send (const std::vector<Taker>& takers)
{
    try
    {
        for (const auto& taker : takers)
        {
            message.address = taker.address;
            broadcaster.sendMessage (message, maronel::network::TransportMode::UdpUnicast, taker.udpPort);
        }

        // Reached only when the whole round went out, so the next failure is reported again.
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

void MeterServer::nodeConnected (maronel::network::INode*)
{
    freshFrameDue = true;   // an older client takes everything from the start
    takersChanged();
}

void MeterServer::nodeDisconnected (maronel::network::INode*)
{
    takersChanged();
}

void MeterServer::nodeRemoved (maronel::network::INode*)
{
    takersChanged();
}

void MeterServer::nodeMeterRequestChanged (maronel::network::INode*, int deviceKey)
{
    // Requests for other devices arrive here too and must not cause a frame.
    if (! enabled || deviceKey != message.deviceKey)
        return;

    // Set before takersChanged, so an override that sends at once already sees it.
    freshFrameDue = true;
    takersChanged();
}

void MeterServer::valueTreeParentChanged (juce::ValueTree&)
{
    // Climbs from the device's own tree, whichever tree the call names, since the node may be
    // several levels up. The root's parent is invalid, which ends the search.
    for (auto tree = deviceTree; tree.isValid(); tree = tree.getParent())
    {
        if (tree.hasType (treeIds::Node))
        {
            message.nodeUid = (juce::int64) tree[treeIds::uid];
            message.deviceKey = (int) deviceTree[treeIds::key];
            enabled = true;
            takersChanged();
            return;
        }
    }
}
