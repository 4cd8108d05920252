#pragma once

#include <juce_core/juce_core.h>

namespace maronel::network
{
    /** A peer's IPv4 address and a port (for a node: its TCP listening port). */
    struct SocketAddress
    {
        juce::IPAddress ip;
        juce::uint16 port = 0;

        /** "a.b.c.d:port", for log lines. */
        juce::String toString() const       { return ip.toString() + ":" + juce::String (port); }

        bool operator== (const SocketAddress& other) const  { return ip == other.ip && port == other.port; }
        bool operator!= (const SocketAddress& other) const  { return ! operator== (other); }
    };
}
