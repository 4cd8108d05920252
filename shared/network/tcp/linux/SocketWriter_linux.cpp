/*
 * Writes to a connected stream socket without ever blocking inside send. Each send call carries
 * flags that make it return at once when there is no room and raise no SIGPIPE, whatever mode the
 * socket is in. writeAllToSocket then waits for room in poll, while writeWithoutWaiting stops and
 * reports how far it got. A failed write shuts the socket down in both.
 */
#include "shared/network/tcp/SocketWriter.h"

#include <poll.h>
#include <sys/socket.h>
#include <cerrno>

namespace maronel::network
{
    namespace
    {
        // The time-out limits each wait for room, not the whole write: with 5000 ms, a peer that
        // makes room every 4 seconds can keep a long write going.
        bool writeAll (int handle, const char* bytes, int numBytes, int stallTimeoutMs)
        {
            while (numBytes > 0)
            {
                // Never blocks in send: waiting for room happens in poll, with a limit.
                const auto written = ::send (handle, bytes, (size_t) numBytes, MSG_NOSIGNAL | MSG_DONTWAIT);

                if (written < 0 && errno == EINTR)
                    continue;

                if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                {
                    pollfd waitForRoom { handle, POLLOUT, 0 };
                    int ready;

                    do
                        ready = ::poll (&waitForRoom, 1, stallTimeoutMs);
                    while (ready < 0 && errno == EINTR);

                    if (ready <= 0)
                        return false;

                    // An error on the socket ends the poll as well as room does; the next send
                    // finds out which it was.
                    continue;
                }

                if (written <= 0)
                    return false;

                bytes += written;
                numBytes -= (int) written;
            }

            return true;
        }
    }

    bool writeAllToSocket (juce::StreamingSocket& socket, const void* data, int numBytes, int stallTimeoutMs)
    {
        const auto handle = socket.getRawSocketHandle();

        if (handle < 0)
            return false;

        if (writeAll (handle, static_cast<const char*> (data), numBytes, stallTimeoutMs))
            return true;

        // Part of a frame may have gone out, so the stream can no longer be trusted: shut it down,
        // which lets the connection's reader report the loss.
        ::shutdown (handle, SHUT_RDWR);
        return false;
    }

    // A short count is no failure. If 600 of 1000 bytes fit, 600 is returned and the caller must
    // send the other 400 before anything else, or the frame is broken.
    int writeWithoutWaiting (juce::StreamingSocket& socket, const void* data, int numBytes)
    {
        const auto handle = socket.getRawSocketHandle();

        if (handle < 0)
            return -1;

        const auto* bytes = static_cast<const char*> (data);
        int written = 0;

        while (written < numBytes)
        {
            const auto sent = ::send (handle, bytes + written, (size_t) (numBytes - written), MSG_NOSIGNAL | MSG_DONTWAIT);

            if (sent < 0 && errno == EINTR)
                continue;

            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;

            if (sent <= 0)
            {
                ::shutdown (handle, SHUT_RDWR);
                // Bytes sent earlier in this call are not reported, as the stream has ended
                // anyway.
                return -1;
            }

            written += (int) sent;
        }

        return written;
    }

    void shutDownSocket (juce::StreamingSocket& socket)
    {
        if (const auto handle = socket.getRawSocketHandle(); handle >= 0)
            ::shutdown (handle, SHUT_RDWR);
    }
}
