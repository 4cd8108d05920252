#include "control_app/shell/LocalNodeAutoConnect.h"

#include "shared/network/tcp/PeerLocation.h"

LocalNodeAutoConnect::LocalNodeAutoConnect (maronel::network::INodeStateManager& manager)
    : nodeStateManager (manager)
{
    nodeStateManager.addListener (this);
}

LocalNodeAutoConnect::~LocalNodeAutoConnect()
{
    nodeStateManager.removeListener (this);
}

void LocalNodeAutoConnect::nodeAdded (maronel::network::INode* node)
{
    connectIfLocal (node);
}

void LocalNodeAutoConnect::nodeUpdated (maronel::network::INode* node)
{
    connectIfLocal (node);
}

void LocalNodeAutoConnect::connectIfLocal (maronel::network::INode* node)
{
    if (node == nullptr)
        return;

    const auto text = node->getAddress().trim();
    const juce::IPAddress address (text);

    // Text that does not parse as an address (the parser gives 0.0.0.0 for it) names no machine.
    if (address.isNull() || address.toString() != text)
        return;

    // Another user's server on this machine is found by DNS-SD too: only this user's own is joined.
    if (maronel::network::isServerOfThisUser (address.toString(), (int) node->getSocketAddress().port))
        node->connect();
}
