/*
 * Passes each block of tree changes from the wrapped synchroniser on as a message over one
 * connection, and drops it while sending is disabled or no connection is known.
 */
#include "shared/network/sync/NodeValueTreeSynchroniser.h"

#include "shared/network/controller/NetworkController.h"

namespace shared
{
    NodeValueTreeSynchroniser::NodeValueTreeSynchroniser (const juce::ValueTree& nodeTree, maronel::network::NetworkController& c)
        : controller (c),
          synchroniser (nodeTree, [this] (const void* data, std::size_t size) { handOver (data, size); },
                        ThrottledValueTreeSynchroniser::propertyChangesOnly)
    {
    }

    NodeValueTreeSynchroniser::~NodeValueTreeSynchroniser() = default;

    void NodeValueTreeSynchroniser::handOver (const void* data, std::size_t numBytes)
    {
        // Read once, so that the id tested below is the id used, even if the message thread
        // changes it meanwhile.
        const int connection = targetConnection;

        if (! enabled || connection < 0)
            return;

        message.payload.replaceAll (data, numBytes);
        controller.sendMessage (message, maronel::network::TransportMode::TcpToConnection, connection);
    }
}
