#pragma once

#include "shared/network/nodes/INodeStateManager.h"

#include <functional>
#include <optional>

namespace streamdeck
{
    /** Connects the plug-in to the first device server on this machine that the node table reports, and
        holds to it: later local servers are left alone, servers on other machines are never connected.
        When the held node goes, onRemoved hears it and the next local server found is taken.

        Message thread only, like the node table's reports.
    */
    class LocalNodeAutoConnect : public maronel::network::INodeStateManager::Listener
    {
    public:
        using NodeCallback = std::function<void (maronel::network::INode& node)>;

        /** Listens to the table (not owned) until destroyed. */
        LocalNodeAutoConnect (maronel::network::INodeStateManager& nodeStateManager, NodeCallback onConnected, NodeCallback onRemoved);
        ~LocalNodeAutoConnect() override;

        void nodeAdded (maronel::network::INode* node) override;
        void nodeRemoved (maronel::network::INode* node) override;

        /** The held server found again under a new address (it restarted): connected again. */
        void nodeUpdated (maronel::network::INode* node) override;

        bool isHolding() const noexcept     { return heldId.has_value(); }

        /** Text that parses as an IPv4 address of this machine (127.0.0.1 among them). */
        static bool isLocal (const juce::String& address);

        /** A server on this machine whose listening socket is this user's. */
        static bool isOwnServer (const maronel::network::INode& node);

    private:
        maronel::network::INodeStateManager& nodeStateManager;
        NodeCallback onConnected, onRemoved;
        std::optional<juce::int64> heldId;

        JUCE_DECLARE_NON_COPYABLE (LocalNodeAutoConnect)
    };
}
