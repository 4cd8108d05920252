/*
 * Listens to the node manager and joins the first server it reports that runs on this machine for
 * this user. heldId is the state that steers it: while it is set, other nodes are left alone and
 * updates only reconnect the held one. Removal of the held node clears it, so that a later one can
 * be joined.
 */
#include "streamdeck_plugin/plugin/LocalNodeAutoConnect.h"

#include "shared/network/nodes/INode.h"
#include "shared/network/tcp/PeerLocation.h"

namespace streamdeck
{
    LocalNodeAutoConnect::LocalNodeAutoConnect (maronel::network::INodeStateManager& manager, NodeCallback connected, NodeCallback removed)
        : nodeStateManager (manager), onConnected (std::move (connected)), onRemoved (std::move (removed))
    {
        // Registered last, when the callbacks are already in place.
        nodeStateManager.addListener (this);
    }

    LocalNodeAutoConnect::~LocalNodeAutoConnect()
    {
        nodeStateManager.removeListener (this);
    }

    bool LocalNodeAutoConnect::isLocal (const juce::String& text)
    {
        const auto trimmed = text.trim();
        const juce::IPAddress address (trimmed);

        // Text that does not parse as an address (the parser gives 0.0.0.0 for it) names no machine.
        return ! address.isNull() && address.toString() == trimmed && maronel::network::isAddressOfThisMachine (trimmed);
    }

    bool LocalNodeAutoConnect::isOwnServer (const maronel::network::INode& node)
    {
        // Another user's server on this machine is found by DNS-SD too: only this user's own is joined.
        return isLocal (node.getAddress()) && maronel::network::isServerOfThisUser (node.getAddress().trim(), (int) node.getSocketAddress().port);
    }

    void LocalNodeAutoConnect::nodeAdded (maronel::network::INode* node)
    {
        if (node == nullptr || heldId.has_value() || ! isOwnServer (*node))
            return;

        // Set before connect(), so that a call back into this listener during it finds the node
        // already held.
        heldId = node->getId();
        node->connect();

        if (onConnected)
            onConnected (*node);
    }

    void LocalNodeAutoConnect::nodeUpdated (maronel::network::INode* node)
    {
        if (node == nullptr)
            return;

        // With no node held, an update gets the same test as a new node.
        if (! heldId.has_value())
            return nodeAdded (node);

        // The address is tested again in case the update changed it. onConnected is not called for
        // a reconnection.
        if (*heldId == node->getId() && ! node->isConnected() && isOwnServer (*node))
            node->connect();
    }

    void LocalNodeAutoConnect::nodeRemoved (maronel::network::INode* node)
    {
        if (node == nullptr || (heldId.has_value() && *heldId != node->getId()))
            return;

        if (onRemoved)
            onRemoved (*node);

        node->disconnect();
        heldId.reset();
    }
}
