#pragma once

#include <juce_core/juce_core.h>

namespace maronel::network
{
    /** Writes all the bytes to a connected stream socket; returns false when the socket fails, after
        shutting the socket down (a partly written frame spoils the stream).

        A write to a peer that has gone must fail, not end the process: on POSIX systems the write
        is made so that it raises no SIGPIPE.
    */
    bool writeAllToSocket (juce::StreamingSocket& socket, const void* data, int numBytes);
}
