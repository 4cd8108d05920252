/*
 * Handles a payload completely before enqueue returns: onReceived may drop it, the map dispatches
 * it, and onHandled follows only a successful dispatch.
 */
#include "device_server/soundid/server/SyncMessageDispatcher.h"

namespace Maronel::TavraSoundId
{
    void SyncMessageDispatcher::enqueue (const maronel::network::Packet& packet)
    {
        if (onReceived != nullptr && ! onReceived (packet.connectionId))
            return;

        auto stream = const_cast<maronel::network::Packet&> (packet).createReadingStream();
        if (messageMap.dispatch (stream) && onHandled != nullptr)
            onHandled (packet.connectionId);
    }
}
