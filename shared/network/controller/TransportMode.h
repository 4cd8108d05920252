#pragma once

#include <juce_core/juce_core.h>

namespace maronel::network
{
    /** How NetworkController::sendMessage delivers a message, and what its target argument means. */
    enum class TransportMode : juce::int32
    {
        UdpBroadcast        = 0, // UDP to the configured udpPort on every subnet (target ignored)
        UdpUnicast          = 1, // UDP to the message's address; target = the UDP port
        TcpToConnection     = 2, // TCP; target = the connection id
        TcpToAllConnections = 3, // TCP to every announced connection; target = the id to leave out, -1 none
        UdpToAllNodes       = 4  // UDP to the announced UDP port of every connected node (target ignored)
    };
}
