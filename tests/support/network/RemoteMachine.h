#pragma once

#include "tests/support/MessageLoop.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <memory>
#include <thread>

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
}
