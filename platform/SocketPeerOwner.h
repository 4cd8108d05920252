#pragma once

#include <juce_core/juce_core.h>

namespace tavra::platform
{
    /** Who the process at the other end of a TCP connection on this machine runs as. */
    enum class SocketPeerOwner
    {
        thisUser,   // the peer's socket belongs to the user this process runs as
        otherUser,  // it belongs to another user of this machine
        unknown     // not found: not on this machine, closed, or not to be told
    };

    /** Asks the system who owns the peer's end of a connected TCP socket. Only a peer on this machine
        (over loopback or one of its own addresses) can be found; anything else is unknown.
    */
    SocketPeerOwner getSocketPeerOwner (const juce::StreamingSocket& socket);
}
