/*
 * Passes sends and queries to the network controller through a pointer it does not own, so the
 * controller has to outlive every copy of the handle.
 */
#include "shared/network/dispatch/MessageBroadcaster.h"

#include "shared/network/controller/NetworkController.h"

namespace maronel::network
{
    void MessageBroadcaster::sendMessage (MaronelBaseMessage& message, TransportMode mode, int target)
    {
        controller->sendMessage (message, mode, target);
    }

    bool MessageBroadcaster::hasConnections() const
    {
        return controller->isStarted() && controller->getConnectionCount() > 0;
    }

    juce::int64 MessageBroadcaster::getLocalNodeId() const
    {
        return controller->getNodeInfo().id;
    }
}
