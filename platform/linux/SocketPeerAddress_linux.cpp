#include "platform/SocketPeerAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace tavra::platform
{
    juce::String getSocketPeerAddress (const juce::StreamingSocket& socket)
    {
        const auto handle = socket.getRawSocketHandle();
        sockaddr_in peer {};
        socklen_t length = sizeof (peer);

        if (handle < 0
            || ::getpeername (handle, reinterpret_cast<sockaddr*> (&peer), &length) != 0
            || peer.sin_family != AF_INET)
            return "0.0.0.0";

        char text[INET_ADDRSTRLEN] = {};
        return ::inet_ntop (AF_INET, &peer.sin_addr, text, sizeof (text)) != nullptr ? juce::String (text) : juce::String ("0.0.0.0");
    }
}
