#pragma once

#include "shared/network/dispatch/IMessageDispatcher.h"
#include "shared/network/dispatch/MessageClientMap.h"

#include <functional>

namespace Maronel::TavraSoundId
{
    /** Hands each received payload at once, on the calling thread (the message thread: the SoundID
        listener's connections deliver there), to the message map; no queue.
    */
    class SyncMessageDispatcher : public maronel::network::IMessageDispatcher
    {
    public:
        explicit SyncMessageDispatcher (maronel::network::MessageClientMap& map) : messageMap (map) {}

        void enqueue (const maronel::network::Packet& packet) override;

        /** Called with the sender's connection id before each of its messages; false drops the message. */
        std::function<bool (int connectionId)> onReceived;

        /** Called with the sender's connection id after a handler took one of its messages. */
        std::function<void (int connectionId)> onHandled;

    private:
        maronel::network::MessageClientMap& messageMap;
    };
}
