#pragma once

#include "shared/network/messages/Packet.h"

namespace maronel::network
{
    /** Where transports hand received payloads. enqueue may be called from any thread and copies the packet. */
    class IMessageDispatcher
    {
    public:
        virtual ~IMessageDispatcher() = default;

        virtual void enqueue (const Packet& packet) = 0;
    };
}
