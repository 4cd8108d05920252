#pragma once

#include <juce_core/juce_core.h>

namespace tavra::platform
{
    /** The IPv4 address the connected socket's peer connects from, as a dotted quad, asked of the
        system rather than taken from what the socket was told; "0.0.0.0" when the socket is closed,
        not connected or not IPv4.
    */
    juce::String getSocketPeerAddress (const juce::StreamingSocket& socket);
}
