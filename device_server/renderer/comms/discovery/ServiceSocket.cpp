/*
 * Ties one DNS-SD request to a runner's loop for as long as the object lives: construction
 * registers the request's socket, destruction unregisters it and frees the reference.
 */
#include "device_server/renderer/comms/discovery/ServiceSocket.h"
#include "device_server/renderer/comms/discovery/ServiceRunner.h"

#include <dns_sd.h>

namespace Dolby::DNS
{
    ServiceSocket::ServiceSocket (ServiceRunner& r, _DNSServiceRef_t* ref)
        : runner (r), reference (ref)
    {
        const auto fd = DNSServiceRefSockFD (reference);

        if (fd < 0)
        {
            logger.error ("DNSServiceRef got invalid socket!");
            return;
        }

        socket = Dolby::Comms_Connection::Socket::adopt (fd);
        runner.add (this);
    }

    ServiceSocket::~ServiceSocket()
    {
        // A request whose descriptor was negative never reached the runner, so there is nothing to
        // remove, yet its reference is still freed below.
        if (socket.isValid())
        {
            runner.remove (this);
            logger.debug ("cancelled async operations on the socket.");
        }

        // The DNS-SD library closes its own socket.
        socket.release();
        // Comes after the removal, because it closes the descriptor the loop was given.
        DNSServiceRefDeallocate (reference);
    }

    int ServiceSocket::processResult()
    {
        return (int) DNSServiceProcessResult (reference);
    }
}
