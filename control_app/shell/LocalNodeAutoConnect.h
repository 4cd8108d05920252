#pragma once

#include "shared/network/nodes/INodeStateManager.h"

/** Connects the control program to every device server that runs on this machine, as soon as the
    node table reports it (again, after a restart); servers on other machines stay seen but not connected.

        LocalNodeAutoConnect autoConnect (controller.getNodeStateManager());

    Message thread only, like the node table's reports.
*/
class LocalNodeAutoConnect : public maronel::network::INodeStateManager::Listener
{
public:
    /** Listens to the table (not owned) until destroyed. */
    explicit LocalNodeAutoConnect (maronel::network::INodeStateManager& nodeStateManager);
    ~LocalNodeAutoConnect() override;

    /** Connects the node once when its address is 127.0.0.1 or one of this machine's IPv4 addresses. */
    void nodeAdded (maronel::network::INode* node) override;

    /** The same for a node found again under a new address: a server that restarted keeps its id, and
        its clients lost their connection to the old one.
    */
    void nodeUpdated (maronel::network::INode* node) override;

private:
    void connectIfLocal (maronel::network::INode* node);

    maronel::network::INodeStateManager& nodeStateManager;

    JUCE_DECLARE_NON_COPYABLE (LocalNodeAutoConnect)
};
