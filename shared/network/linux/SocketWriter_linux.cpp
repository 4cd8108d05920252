#include "shared/network/SocketWriter.h"

#include <poll.h>
#include <sys/socket.h>
#include <cerrno>

namespace maronel::network
{
    namespace
    {
        bool writeAll (int handle, const char* bytes, int numBytes)
        {
            while (numBytes > 0)
            {
                const auto written = ::send (handle, bytes, (size_t) numBytes, MSG_NOSIGNAL);

                if (written < 0 && errno == EINTR)
                    continue;

                if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                {
                    // A non-blocking socket: wait a while for room, then go on.
                    pollfd waitForRoom { handle, POLLOUT, 0 };

                    if (::poll (&waitForRoom, 1, 1000) <= 0)
                        return false;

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

    bool writeAllToSocket (juce::StreamingSocket& socket, const void* data, int numBytes)
    {
        const auto handle = socket.getRawSocketHandle();

        if (handle < 0)
            return false;

        if (writeAll (handle, static_cast<const char*> (data), numBytes))
            return true;

        // Part of a frame may have gone out, so the stream can no longer be trusted: shut it down,
        // which lets the connection's reader report the loss.
        ::shutdown (handle, SHUT_RDWR);
        return false;
    }
}
