// The fake EuCon library as the device server loads it in an end-to-end run, with a hand for the test:
// this library depends on the fake (so the server binds the fake's exports through it) and, when
// TAVRA_E2E_EUCON_SOCKET names a path, answers one line per request on a Unix socket there:
//   "registered"              -> "1" once the device's node is registered, else "0"
//   "fader <processor> <dB>"  -> "ok" once the surface moved that strip's fader (the fake's thread
//                                then calls the server back, as the real library does), else "no"
//   "delay <microseconds>"    -> "ok": the values the server sets reach the surface that much later
//   "link <delay> <jitter> <drop one in>" -> "ok": that much later (microseconds) plus up to the jitter,
//                                in order, one in so many lost (0: none)
// The test process cannot reach the fake's state in the server's process any other way.

#include "tests/support/eucon/FakeEuCon.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    namespace fake = tavra::test::eucon;

    std::string answer (const std::string& line)
    {
        std::istringstream words (line);
        std::string command;
        words >> command;

        if (command == "registered")
        {
            const auto node = fake::findNode ("14_MDM_EUCON");
            return node != nullptr && fake::object (node).registered ? "1" : "0";
        }

        if (command == "fader")
        {
            std::string processor;
            float decibels = 0.0f;

            if (! (words >> processor >> decibels))
                return "no";

            const auto strip = fake::findProcessor (processor);
            const auto fader = strip != nullptr ? fake::findControl ("fader", strip) : nullptr;
            return fader != nullptr && fake::surfaceSetsFloat (fake::primitiveAt (fader, 0), decibels) ? "ok" : "no";
        }

        if (command == "delay")
        {
            long long microseconds = 0;

            if (! (words >> microseconds) || microseconds < 0)
                return "no";

            fake::setSurfaceDelay (std::chrono::microseconds (microseconds));
            return "ok";
        }

        if (command == "link")
        {
            long long delay = 0, jitter = 0;
            int dropOneIn = 0;

            if (! (words >> delay >> jitter >> dropOneIn) || delay < 0 || jitter < 0 || dropOneIn < 0)
                return "no";

            fake::SurfaceLink link;
            link.delay = std::chrono::microseconds (delay);
            link.jitter = std::chrono::microseconds (jitter);
            link.dropOneIn = dropOneIn;
            fake::setSurfaceLink (link);
            return "ok";
        }

        return "no";
    }

    /** Blocks in accept and read only: it adds no wake-ups to a server at rest. */
    class Remote
    {
    public:
        Remote()
        {
            const char* path = std::getenv ("TAVRA_E2E_EUCON_SOCKET");

            if (path == nullptr || std::strlen (path) >= sizeof (sockaddr_un::sun_path))
                return;

            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::strcpy (address.sun_path, path);
            ::unlink (path);
            listener = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

            if (listener < 0 || ::bind (listener, (const sockaddr*) &address, sizeof (address)) != 0 || ::listen (listener, 4) != 0)
                return;

            thread = std::thread ([this] { serve(); });
        }

        ~Remote()
        {
            stopping = true;

            // Wakes accept and read.
            if (listener >= 0)
                ::shutdown (listener, SHUT_RDWR);

            if (const int c = client.load(); c >= 0)
                ::shutdown (c, SHUT_RDWR);

            if (thread.joinable())
                thread.join();

            if (listener >= 0)
                ::close (listener);
        }

    private:
        void serve()
        {
            while (! stopping)
            {
                const int c = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

                if (c < 0)
                    return;

                client = c;
                std::string pending;
                char buffer[256];

                for (ssize_t got; ! stopping && (got = ::read (c, buffer, sizeof (buffer))) > 0;)
                {
                    pending.append (buffer, (size_t) got);

                    for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
                    {
                        const auto reply = answer (pending.substr (0, end)) + "\n";
                        pending.erase (0, end + 1);

                        if (::write (c, reply.data(), reply.size()) != (ssize_t) reply.size())
                            break;
                    }
                }

                client = -1;
                ::close (c);
            }
        }

        int listener = -1;
        std::atomic<int> client { -1 };
        std::atomic<bool> stopping { false };
        std::thread thread;
    };

    const Remote remote;
}
