#pragma once

#include "tests/support/network/OtherUserProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

namespace tavra::test
{
    /** TCP connections to 127.0.0.1:port that another user of this machine (nobody unless told) opens,
        one after the other, and holds until this object goes, silent or after sending `firstBytes` on
        each; a connection the server closes stays open at this end. Needs root (see OtherUserProcess).
    */
    class OtherUserConnection
    {
    public:
        static constexpr uid_t nobody = OtherUserProcess::nobody;
        static constexpr uid_t anotherUser = OtherUserProcess::anotherUser;

        static bool canChangeUser()     { return OtherUserProcess::canChangeUser(); }

        explicit OtherUserConnection (int port, uid_t user = nobody, int count = 1, std::string firstBytes = {})
            : process (user, [port, count, firstBytes]
              {
                  sockaddr_in address {};
                  address.sin_family = AF_INET;
                  address.sin_port = htons ((uint16_t) port);
                  address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

                  for (int i = 0; i < count; ++i)
                  {
                      const auto s = ::socket (AF_INET, SOCK_STREAM, 0);

                      if (s < 0 || ::connect (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
                          return false;

                      if (! firstBytes.empty() && ::send (s, firstBytes.data(), firstBytes.size(), MSG_NOSIGNAL) != (ssize_t) firstBytes.size())
                          return false;
                  }

                  return true;
              })
        {
        }

        /** True once every connection was made. */
        bool isConnected() const noexcept   { return process.isReady(); }

    private:
        OtherUserProcess process;
    };
}
