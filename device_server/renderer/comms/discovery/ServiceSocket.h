#pragma once

#include "device_server/renderer/comms/discovery/IServiceRegistration.h"
#include "device_server/renderer/comms/logging/Logger.h"
#include "device_server/renderer/comms/socket/Socket.h"

struct _DNSServiceRef_t;

namespace Dolby::DNS
{
    class ServiceRunner;

    /** One active DNS-SD request, watched by a runner's loop; owns its reference. */
    class ServiceSocket : public IServiceRegistration
    {
    public:
        ServiceSocket (ServiceRunner& runner, _DNSServiceRef_t* reference);
        ~ServiceSocket() override;

        Dolby::Comms_Connection::Socket::Handle getHandle() const noexcept  { return socket.getHandle(); }

        /** Lets the DNS-SD library handle one result (calling the request's reply handler); its error code. */
        int processResult();

        /** Set once the request has done its work and waits to be destroyed; its results are no longer processed. */
        bool retired = false;

    private:
        Dolby::Comms_Logging::Logger logger { "comms_mdns" };
        ServiceRunner& runner;
        _DNSServiceRef_t* reference;
        Dolby::Comms_Connection::Socket socket;
    };
}
