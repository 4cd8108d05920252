#pragma once

#include <string>

namespace Dolby::Comms
{
    /** A renderer server: a host name or dotted IPv4 address, and a TCP port. */
    struct Address
    {
        std::string host;
        int port = 0;
    };
}
