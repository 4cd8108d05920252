#pragma once

#include <juce_core/juce_core.h>

namespace maronel::network
{
    /** A peer that takes no bytes for this long is taken to be gone. */
    constexpr int defaultSocketStallTimeoutMs = 5000;

    /** Writes all the bytes to a connected stream socket; returns false when the socket fails, after
        shutting the socket down (a partly written frame spoils the stream).

        A write to a peer that has gone must fail, not end the process: on POSIX systems the write
        is made so that it raises no SIGPIPE. A peer that stops reading must not hold the sending
        thread (a connection's writer) for ever either: when no byte can be written for
        stallTimeoutMs, the write fails.
    */
    bool writeAllToSocket (juce::StreamingSocket& socket, const void* data, int numBytes,
                           int stallTimeoutMs = defaultSocketStallTimeoutMs);

    /** Writes what the socket takes now, without waiting for room: the number of bytes written (0 when
        it has no room), or -1 when the socket fails, after shutting it down as writeAllToSocket does.
        A sender that has nothing queued before it can so hand a frame to the system itself and leave
        the connection's writer asleep.
    */
    int writeWithoutWaiting (juce::StreamingSocket& socket, const void* data, int numBytes);

    /** Ends both directions of a connected socket without releasing its descriptor, so that a read
        or write blocked on it returns at once while no other thread can be handed the same number.
    */
    void shutDownSocket (juce::StreamingSocket& socket);
}
