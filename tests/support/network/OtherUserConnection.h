#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavra::test
{
    /** A TCP connection to 127.0.0.1:port that a child process opens as another user of this machine
        (nobody), as a second account's program would; it stays open until this object goes. Needs
        root to change user: canChangeUser() says whether a test can use it.
    */
    class OtherUserConnection
    {
    public:
        static constexpr uid_t nobody = 65534;

        static bool canChangeUser()     { return ::geteuid() == 0; }

        explicit OtherUserConnection (int port, uid_t user = nobody)
        {
            int toChild[2], fromChild[2];

            if (::pipe (toChild) != 0)
                return;

            if (::pipe (fromChild) != 0)
            {
                ::close (toChild[0]);
                ::close (toChild[1]);
                return;
            }

            child = ::fork();

            if (child == 0)
            {
                // Only system calls from here: the test's other threads do not exist in this process.
                ::close (toChild[1]);
                ::close (fromChild[0]);

                if (::setgid (user) != 0 || ::setuid (user) != 0)
                    ::_exit (2);

                const auto s = ::socket (AF_INET, SOCK_STREAM, 0);
                sockaddr_in address {};
                address.sin_family = AF_INET;
                address.sin_port = htons ((uint16_t) port);
                address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

                if (s < 0 || ::connect (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
                    ::_exit (3);

                const char connectedByte = 1;
                char ignored = 0;

                if (::write (fromChild[1], &connectedByte, 1) != 1)
                    ::_exit (4);

                [[maybe_unused]] const auto r = ::read (toChild[0], &ignored, 1); // until the parent closes its end
                ::_exit (0);
            }

            ::close (toChild[0]);
            ::close (fromChild[1]);
            release = toChild[1];

            pollfd wait { fromChild[0], POLLIN, 0 };
            char byte = 0;
            connected = child > 0 && ::poll (&wait, 1, 10000) == 1 && ::read (fromChild[0], &byte, 1) == 1;
            ::close (fromChild[0]);
        }

        ~OtherUserConnection()
        {
            if (release >= 0)
                ::close (release);

            if (child > 0)
                ::waitpid (child, nullptr, 0);
        }

        bool isConnected() const noexcept   { return connected; }

        OtherUserConnection (const OtherUserConnection&) = delete;
        OtherUserConnection& operator= (const OtherUserConnection&) = delete;

    private:
        pid_t child = -1;
        int release = -1;
        bool connected = false;
    };
}
