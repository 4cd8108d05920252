/*
 * Keeps one peer's state: identity, address, TCP connection and the meter groups it takes.
 * Connecting only opens a socket and points it at this node's dispatcher; the node counts as
 * connected once an Announce arrives over TCP and update() records its connection id. A reported
 * loss reverses that through connectionLost(), which leaves the wish to connect in place so that
 * the node table can try again at a new address.
 */
#include "shared/network/nodes/Node.h"
#include "shared/network/messages/Packet.h"

#include <algorithm>

namespace maronel::network
{
    namespace
    {
        juce::int64 secondsSinceEpoch()
        {
            return juce::Time::currentTimeMillis() / 1000;
        }
    }

    Node::Node (const SocketAddress& socketAddress, juce::int64 id, NodeType type, const juce::String& name,
                ConnectFunction connect, DisconnectFunction disconnect)
        : address (socketAddress),
          connectFunction (std::move (connect)),
          disconnectFunction (std::move (disconnect))
    {
        info.id = id;
        info.type = type;
        info.name = name;
        info.lastSeen = secondsSinceEpoch();
    }

    Node::~Node()
    {
        listeners.call ([] (Listener& l) { l.nodeDeleted(); });
    }

    void Node::addListener (Listener* listener)
    {
        // Existing listeners hear nodeChanged again too, so their handlers must accept an
        // unchanged info.
        listeners.add (listener);
        listeners.call ([this] (Listener& l) { l.nodeChanged (info); });
    }

    void Node::removeListener (Listener* listener)
    {
        listeners.remove (listener);
    }

    void Node::connect()
    {
        if (info.connected || connectFunction == nullptr)
            return;

        // Set before the attempt, so that a failed one leaves isWaitingToConnect() true and a new
        // address leads to another try.
        connectWanted = true;

        if (auto* connection = connectFunction (address))
        {
            connection->setDispatcher (&messageDispatcher);
            // Remembered at once: until the Announce arrives, this list is the node's only record
            // of the connection.
            openedConnectionIds.push_back (connection->getConnectionId());
        }
        else
        {
            juce::Logger::writeToLog ("Failed connection to: " + address.ip.toString() + ":" + juce::String (address.port));
        }
    }

    void Node::disconnect()
    {
        connectWanted = false;

        if (disconnectFunction == nullptr)
            return;

        // A connection this node opened points at its dispatcher even before the peer's Announce has
        // made it the node's connection, so it is closed as well: nothing may deliver to a removed node.
        auto toClose = openedConnectionIds;

        // With connectionId 7 and opened ids {9}, this closes 7, then 9; with {7, 9} nothing is
        // added. The loop runs over a copy because closing reports the loss, which may erase ids
        // from openedConnectionIds.
        if (connectionId != -1 && std::find (toClose.begin(), toClose.end(), connectionId) == toClose.end())
            toClose.insert (toClose.begin(), connectionId);

        for (auto id : toClose)
            disconnectFunction (id);
    }

    void Node::update (const AnnounceMessage& announce)
    {
        udpPort = announce.udpPort;
        // The port is limited before the cast: 70000 becomes 65535 instead of wrapping to 4464.
        address = { juce::IPAddress (announce.address), (juce::uint16) juce::jlimit (0, 65535, (int) announce.tcpPort) };

        // Compared before the fields are overwritten below.
        const auto changed = announce.nodeId != info.id || announce.nodeType != info.type || announce.name != info.name;

        if (changed)
        {
            info.id = announce.nodeId;
            info.type = announce.nodeType;
            info.name = announce.name;
        }

        info.features = announce.features;
        info.lastSeen = secondsSinceEpoch();
        lastHeardMs = juce::Time::getMillisecondCounter();

        if (announce.transport == Packet::tcpTransport && ! info.connected)
        {
            info.connected = true;
            connectionId = announce.connectionId;
            listeners.call ([this] (Listener& l) { l.nodeChanged (info); });
        }
        else if (changed)
        {
            listeners.call ([this] (Listener& l) { l.nodeChanged (info); });
        }
    }

    juce::int64 Node::getMeterGroupsTaken (int deviceKey) const
    {
        if (! info.connected)
            return 0;

        // A node that cannot ask gets all 64 bits set, meaning every group.
        if ((info.features & NodeFeatures::asksForMeters) == 0)
            return ~(juce::int64) 0;

        const auto found = meterGroupsTaken.find (deviceKey);
        return found != meterGroupsTaken.end() ? found->second : 0;
    }

    void Node::setMeterGroupsTaken (int deviceKey, juce::int64 groups)
    {
        // Zero frees the device's place. With 64 devices stored, a 65th is ignored, but a stored
        // one can still change.
        if (groups == 0)
            meterGroupsTaken.erase (deviceKey);
        else if (meterGroupsTaken.size() < maximumMeterDevices || meterGroupsTaken.count (deviceKey) > 0)
            meterGroupsTaken[deviceKey] = groups;
    }

    void Node::forgetConnection (int lostConnectionId)
    {
        openedConnectionIds.erase (std::remove (openedConnectionIds.begin(), openedConnectionIds.end(), lostConnectionId),
                                   openedConnectionIds.end());
    }

    void Node::connectionLost (int lostConnectionId)
    {
        forgetConnection (lostConnectionId);

        // connectionId keeps its value after a loss, so the connected flag stops a second report
        // from notifying again.
        if (lostConnectionId == connectionId && info.connected)
        {
            info.connected = false;
            meterGroupsTaken.clear(); // a node that comes back asks again
            // The time allowed to an unconnected node starts at the loss, not at its last
            // Announce.
            lastHeardMs = juce::Time::getMillisecondCounter();
            listeners.call ([this] (Listener& l) { l.nodeChanged (info); });
        }
    }
}
