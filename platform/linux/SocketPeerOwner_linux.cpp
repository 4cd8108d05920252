#include "platform/SocketPeerOwner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace tavra::platform
{
    namespace
    {
        // An endpoint as the kernel's TCP tables print it: the address as the 32-bit words it is
        // stored in, each "%08X", then ":%04X" and the port.
        std::string formatEndpoint (const sockaddr_storage& address, bool asIpv6)
        {
            char text[64] = {};

            if (address.ss_family == AF_INET)
            {
                const auto& v4 = reinterpret_cast<const sockaddr_in&> (address);

                if (asIpv6) // as an IPv4-mapped address (::ffff:a.b.c.d)
                    std::snprintf (text, sizeof (text), "0000000000000000%08X%08X:%04X",
                                   (unsigned) htonl (0xffff), (unsigned) v4.sin_addr.s_addr, (unsigned) ntohs (v4.sin_port));
                else
                    std::snprintf (text, sizeof (text), "%08X:%04X", (unsigned) v4.sin_addr.s_addr, (unsigned) ntohs (v4.sin_port));

                return text;
            }

            if (address.ss_family == AF_INET6 && asIpv6)
            {
                const auto& v6 = reinterpret_cast<const sockaddr_in6&> (address);
                std::uint32_t words[4];
                std::memcpy (words, &v6.sin6_addr, sizeof (words));
                std::snprintf (text, sizeof (text), "%08X%08X%08X%08X:%04X", (unsigned) words[0], (unsigned) words[1],
                               (unsigned) words[2], (unsigned) words[3], (unsigned) ntohs (v6.sin6_port));
                return text;
            }

            return {};
        }

        // The uid of the socket whose local end is `local` and remote end `remote` in one table.
        std::optional<unsigned long> findOwner (const char* table, const std::string& local, const std::string& remote)
        {
            if (local.empty() || remote.empty())
                return std::nullopt;

            std::ifstream in (table);
            std::string line;
            std::getline (in, line); // the heading

            while (std::getline (in, line))
            {
                char localText[64] = {}, remoteText[64] = {};
                unsigned long uid = 0;

                // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
                if (std::sscanf (line.c_str(), " %*s %63s %63s %*s %*s %*s %*s %lu", localText, remoteText, &uid) == 3
                     && local == localText && remote == remoteText)
                    return uid;
            }

            return std::nullopt;
        }
    }

    SocketPeerOwner getSocketPeerOwner (const juce::StreamingSocket& socket)
    {
        const auto handle = socket.getRawSocketHandle();
        sockaddr_storage own {}, peer {};
        socklen_t ownLength = sizeof (own), peerLength = sizeof (peer);

        if (handle < 0
             || ::getsockname (handle, reinterpret_cast<sockaddr*> (&own), &ownLength) != 0
             || ::getpeername (handle, reinterpret_cast<sockaddr*> (&peer), &peerLength) != 0)
            return SocketPeerOwner::unknown;

        // The peer's socket is the one whose local end is our peer and whose remote end is us; an
        // IPv4 connection may have an IPv6 socket (with mapped addresses) at the other end.
        auto owner = findOwner ("/proc/net/tcp", formatEndpoint (peer, false), formatEndpoint (own, false));

        if (! owner.has_value())
            owner = findOwner ("/proc/net/tcp6", formatEndpoint (peer, true), formatEndpoint (own, true));

        if (! owner.has_value())
            return SocketPeerOwner::unknown;

        return *owner == (unsigned long) ::geteuid() ? SocketPeerOwner::thisUser : SocketPeerOwner::otherUser;
    }
}
