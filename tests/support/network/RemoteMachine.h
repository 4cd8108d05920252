#pragma once

#include "tests/support/MessageLoop.h"

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

// The test network's second namespace (scripts/with-test-network.sh) plays another machine on the LAN.
namespace tavra::test::remote
{
    /** This machine's address as the other machine reaches it, and the other machine's own. */
    inline constexpr const char* serverAddress = "198.51.100.1";
    inline constexpr const char* peerAddress = "198.51.100.2";

    inline constexpr const char* namespacePath = "/run/netns/tavra-remote";

    /** False outside the test network; tests that need another machine skip then. */
    inline bool isAvailable()
    {
        return juce::File (namespacePath).exists();
    }

    /** Runs the function on a thread that has entered the other machine's network namespace, and
        waits for it. Sockets made there stay in that namespace and may be used from any thread.
    */
    template <typename Function>
    void run (Function&& function)
    {
        std::thread thread ([&function]
        {
            const auto handle = ::open (namespacePath, O_RDONLY | O_CLOEXEC);

            if (handle < 0)
                return;

            const auto entered = ::setns (handle, CLONE_NEWNET) == 0;
            ::close (handle);

            if (entered)
                function();
        });

        thread.join();
    }

    /** A socket connected from the other machine to this machine's port, or null. */
    inline std::unique_ptr<juce::StreamingSocket> connect (int port)
    {
        std::unique_ptr<juce::StreamingSocket> socket;

        run ([&]
        {
            auto s = std::make_unique<juce::StreamingSocket>();

            if (s->connect (serverAddress, port, waitLimitMs))
                socket = std::move (s);
        });

        return socket;
    }
    /** A plain socket of the other machine, from one of its addresses. */
    struct Socket
    {
        Socket() = default;
        Socket (const Socket&) = delete;
        ~Socket()     { if (fd >= 0) ::close (fd); }

        /** Never waits: true once the server's end of the stream has arrived. */
        bool isClosedByServer() const
        {
            char byte;
            return ::recv (fd, &byte, 1, MSG_DONTWAIT) == 0;
        }

        int fd = -1;
    };

    inline sockaddr_in ipv4 (const char* address, int port)
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons ((uint16_t) port);
        ::inet_pton (AF_INET, address, &a.sin_addr);
        return a;
    }

    /** Sockets connected from this address of the other machine to this machine's port; those that
        fail are left out.
    */
    inline std::vector<std::unique_ptr<Socket>> connectFrom (const juce::String& address, int port, int count)
    {
        std::vector<std::unique_ptr<Socket>> sockets;

        run ([&]
        {
            const auto local = ipv4 (address.toRawUTF8(), 0), server = ipv4 (serverAddress, port);

            for (int i = 0; i < count; ++i)
            {
                auto socket = std::make_unique<Socket>();
                socket->fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

                if (::bind (socket->fd, (const sockaddr*) &local, sizeof (local)) == 0
                     && ::connect (socket->fd, (const sockaddr*) &server, sizeof (server)) == 0)
                    sockets.push_back (std::move (socket));
            }
        });

        return sockets;
    }

    /** More addresses of the other machine (198.51.100.11, .12, ...), as one machine with several has;
        empty when they cannot be added (outside the test network, or not as root). They stay for the
        rest of the test network's run; sockets made there without an address still come from peerAddress.
    */
    inline juce::StringArray addAddresses (int count)
    {
        juce::StringArray addresses;

        for (int i = 0; i < count; ++i)
        {
            const auto address = "198.51.100." + juce::String (11 + i);
            juce::ChildProcess ip;

            // A second time it says the address exists, which is as good.
            if (! ip.start (juce::StringArray { "ip", "-n", "tavra-remote", "addr", "add", address + "/32", "dev", "v1" }))
                return {};

            ip.waitForProcessToFinish (waitLimitMs);
            addresses.add (address);
        }

        bool usable = false;

        run ([&]
        {
            const auto fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const auto local = ipv4 (addresses[count - 1].toRawUTF8(), 0);
            usable = ::bind (fd, (const sockaddr*) &local, sizeof (local)) == 0;
            ::close (fd);
        });

        return usable ? addresses : juce::StringArray();
    }
}
