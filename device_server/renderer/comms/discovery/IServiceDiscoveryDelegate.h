#pragma once

#include "device_server/renderer/comms/discovery/ServiceInfo.h"

namespace Dolby::DNS
{
    /** Hears of every resolved service, on the loop's thread with the loop's lock held: it must not wait
        for the loop.
    */
    class IServiceDiscoveryDelegate
    {
    public:
        virtual ~IServiceDiscoveryDelegate() = default;
        virtual void serviceResolved (ServiceInfo info) = 0;
    };
}
