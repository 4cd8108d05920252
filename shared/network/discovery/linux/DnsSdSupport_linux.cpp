/*
 * Waits for socket descriptors with poll and turns host names into IPv4 address strings with
 * getaddrinfo. The two share no state and both block the calling thread: the wait for at most its
 * time-out unless signals interrupt it, the lookup for as long as the resolver takes. An
 * environment variable is also set during static initialisation.
 */
#include "shared/network/discovery/DnsSdSupport.h"

#include <cerrno>
#include <cstdlib>
#include <poll.h>

namespace maronel::network::dnssd
{
    namespace
    {
        // Set while the program starts, before any thread could read the environment.
        const bool warningSilenced = [] { return ::setenv ("AVAHI_COMPAT_NOWARN", "1", 0) == 0; }();
    }

    namespace
    {
        /** poll, continued after a signal interrupts it. */
        int pollDescriptors (std::vector<pollfd>& descriptors, int timeoutMs)
        {
            for (;;)
            {
                const auto result = ::poll (descriptors.data(), (nfds_t) descriptors.size(), timeoutMs);

                // Only an interrupted poll is repeated; a time-out (0) or any other error goes
                // back to the caller.
                if (! (result < 0 && errno == EINTR))
                    return result;
            }
        }
    }

    // Naming the flag is all that happens here, since setenv ran at static initialisation; its
    // last argument, 0, keeps a value the user has already set.
    void silenceCompatibilityWarning()
    {
        (void) warningSilenced;
    }

    std::vector<bool> waitForReplies (const std::vector<int>& fileDescriptors, int timeoutMs)
    {
        std::vector<pollfd> descriptors;

        for (const auto fd : fileDescriptors)
            descriptors.push_back ({ fd, POLLIN, 0 });

        std::vector<bool> ready (fileDescriptors.size(), false);

        // After a time-out or an error every entry stays false. A hang-up or error on a descriptor
        // sets revents too, so it counts as ready, not just readable data.
        if (pollDescriptors (descriptors, timeoutMs) > 0)
            for (size_t i = 0; i < descriptors.size(); ++i)
                ready[i] = descriptors[i].revents != 0;

        return ready;
    }
}

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace maronel::network::dnssd
{
    juce::StringArray resolveIPv4 (const juce::String& host, int port)
    {
        juce::StringArray addresses;

        addrinfo hints {};
        hints.ai_family = AF_INET;
        // One socket type keeps getaddrinfo from listing each address once per type.
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;

        addrinfo* results = nullptr;

        if (::getaddrinfo (host.toRawUTF8(), juce::String (port).toRawUTF8(), &hints, &results) == 0)
        {
            for (auto* r = results; r != nullptr; r = r->ai_next)
            {
                char text[INET_ADDRSTRLEN] = {};
                const auto* ipv4 = reinterpret_cast<const sockaddr_in*> (r->ai_addr);

                if (::inet_ntop (AF_INET, &ipv4->sin_addr, text, sizeof (text)) != nullptr)
                    addresses.add (text);
            }

            ::freeaddrinfo (results);
            return addresses;
        }

        in_addr literal {};
        char printed[INET_ADDRSTRLEN] = {};

        if (::inet_pton (AF_INET, host.toRawUTF8(), &literal) == 1
             && ::inet_ntop (AF_INET, &literal, printed, sizeof (printed)) != nullptr
             && host == printed)
            addresses.add (host);

        return addresses;
    }
}
