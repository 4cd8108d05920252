#include "shared/network/tcp/PeerLocation.h"

#include <poll.h>
#include <cerrno>

namespace maronel::network
{
    bool hasPeerHungUp (const juce::StreamingSocket& socket)
    {
        const auto handle = socket.getRawSocketHandle();

        if (handle < 0)
            return true;

        // POLLRDHUP tells of the peer's close even when what it sent before is still unread.
        pollfd state { handle, POLLRDHUP, 0 };
        int ready;

        do
            ready = ::poll (&state, 1, 0);
        while (ready < 0 && errno == EINTR);

        return ready > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
}
