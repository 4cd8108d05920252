#pragma once

#include "tests/support/network/OtherUserProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace tavra::test
{
    /** Another user of this machine (nobody unless told) listening on 127.0.0.1:port, as a second
        account's program that waits for this user's clients would; it accepts nothing. Needs root
        (see OtherUserProcess).
    */
    class OtherUserListener
    {
    public:
        explicit OtherUserListener (int port, uid_t user = OtherUserProcess::nobody)
            : process (user, [port]
              {
                  const auto s = ::socket (AF_INET, SOCK_STREAM, 0);
                  const int on = 1;
                  sockaddr_in address {};
                  address.sin_family = AF_INET;
                  address.sin_port = htons ((uint16_t) port);
                  address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

                  return s >= 0
                      && ::setsockopt (s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on)) == 0
                      && ::bind (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
                      && ::listen (s, 16) == 0;
              })
        {
        }

        /** True once it listens. */
        bool isListening() const noexcept       { return process.isReady(); }
        pid_t getProcessId() const noexcept     { return process.getProcessId(); }

    private:
        OtherUserProcess process;
    };
}
