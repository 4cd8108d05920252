#pragma once

#include "shared/network/messages/Packet.h"

namespace maronel::network
{
    /** Looks at each datagram on the UDP receiver's thread before it is queued for the message thread.
        A datagram that would tell the program nothing new can be dropped there, so that it costs the
        program no wake-up of its message thread.
    */
    class DatagramFilter
    {
    public:
        virtual ~DatagramFilter() = default;

        /** Called on the receiver's thread only, one datagram at a time. */
        virtual bool shouldDrop (const Packet& datagram) = 0;
    };
}
