#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tavra::platform
{
    /** Who the process at the other end of a TCP connection on this machine runs as. */
    enum class SocketPeerOwner
    {
        thisUser,   // the peer's socket belongs to the user this process runs as
        otherUser,  // it belongs to another user of this machine
        unknown     // not found: not on this machine, closed, or not to be told
    };

    /** The user this process runs as (its effective user id), as the owners below are told. */
    unsigned int getThisUserId();

    /** This process's id, as doesProcessHoldSocket is given it. */
    int getThisProcessId();

    /** The user id that owns the peer's end of a connected TCP socket; nothing when the peer is not on
        this machine (over loopback or one of its own addresses) or its socket cannot be found.

        One exact question to the kernel's socket diagnostics (sock_diag, by the connection's four
        addresses and ports), whatever the number of sockets open; where that interface cannot be
        reached, one pass over /proc/net/tcp and /proc/net/tcp6.
    */
    std::optional<unsigned int> findSocketPeerUserId (const juce::StreamingSocket& socket);

    /** findSocketPeerUserId, told against the user this process runs as. */
    SocketPeerOwner getSocketPeerOwner (const juce::StreamingSocket& socket);

    /** The login name of a user of this machine, or its number where it has none. The password
        database may be remote (NSS): never call it for each socket of a flood.
    */
    juce::String getUserName (unsigned int userId);

    /** The socket that a TCP connection to 127.0.0.1 on a port of this machine would reach: its owner
        and its inode, which names it among a process's open files.
    */
    struct LoopbackListener
    {
        unsigned int userId = 0;
        unsigned long inode = 0;
    };

    /** The listening socket that takes connections to 127.0.0.1:port (bound to loopback or to every
        address), found as findSocketPeerUserId finds a peer; nothing when none listens there.
    */
    std::optional<LoopbackListener> findLoopbackListener (int port);

    /** Whether the process runs as this user and has the socket among its open files: a process of
        another user, one that has ended or a zombie never has.
    */
    bool doesProcessHoldSocket (int processId, unsigned long socketInode);
}
