#pragma once

#include "shared/network/sync/ThrottledValueTreeSynchroniser.h"
#include "shared/network/messages/ValueTreeMessage.h"

#include <atomic>

namespace maronel::network
{
    class NetworkController;
}

namespace shared
{
    /** Sends the property changes that a client makes in its mirror of a server's "Node" tree to
        that server: a ThrottledValueTreeSynchroniser in mode propertyChangesOnly whose blocks go out
        as ValueTreeMessage<105> over the server node's connection.

        Nothing is sent while disabled (before the first full tree has been loaded, while a full tree
        is being loaded, and after the connection is lost) or while no connection is known.

        The blocks are sent from the synchroniser's timer thread, so the connection id is kept here
        (set on the message thread) rather than read from the node, which belongs to the message thread.
    */
    class NodeValueTreeSynchroniser
    {
    public:
        NodeValueTreeSynchroniser (const juce::ValueTree& nodeTree, maronel::network::NetworkController& controller);
        ~NodeValueTreeSynchroniser();

        void setEnabled (bool shouldBeEnabled) noexcept     { enabled = shouldBeEnabled; }
        bool isEnabled() const noexcept                     { return enabled; }

        /** The server node's connection, or -1 while it has none. */
        void setConnectionId (int connectionId) noexcept    { targetConnection = connectionId; }

        /** The synchroniser, e.g. to exclude it when applying received changes. */
        ThrottledValueTreeSynchroniser& getSynchroniser() noexcept  { return synchroniser; }

    private:
        void handOver (const void* data, std::size_t numBytes);

        std::atomic<bool> enabled { false };
        std::atomic<int> targetConnection { -1 };
        maronel::network::NetworkController& controller;
        messages::ValueTreeChangesMessage message; // reused; only touched under the synchroniser's lock
        ThrottledValueTreeSynchroniser synchroniser;

        JUCE_DECLARE_NON_COPYABLE (NodeValueTreeSynchroniser)
    };
}
