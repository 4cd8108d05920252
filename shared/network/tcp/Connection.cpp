/*
 * Takes over both callbacks by move; the connection starts unnumbered, with id -1, and
 * unconnected.
 */
#include "shared/network/tcp/Connection.h"

namespace maronel::network
{
    Connection::Connection (ConnectionMadeCallback made, ConnectionLostCallback lost)
        : onConnectionMade (std::move (made)),
          onConnectionLost (std::move (lost))
    {
    }
}
