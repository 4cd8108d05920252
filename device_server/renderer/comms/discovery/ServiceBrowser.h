#pragma once

#include "device_server/renderer/comms/discovery/IServiceDiscoveryDelegate.h"
#include "device_server/renderer/comms/discovery/IServiceRegistration.h"
#include "device_server/renderer/comms/logging/Logger.h"

#include <memory>
#include <string>
#include <vector>

namespace Dolby::DNS
{
    class BrowseContext;
    class ServiceRunner;

    /** Starts DNS-SD browses on a runner; every instance a browse reports is resolved and handed to
        the delegate. Destroyed only after its runner's loop has stopped.
    */
    class ServiceBrowser
    {
    public:
        /** The renderer's server service type. */
        static constexpr const char* serverServiceType = "_dlb-comms-srv._tcp";

        explicit ServiceBrowser (ServiceRunner& runner);
        ~ServiceBrowser();

        void setDelegate (IServiceDiscoveryDelegate* delegate) noexcept     { serviceDelegate = delegate; }
        IServiceDiscoveryDelegate* getDelegate() const noexcept             { return serviceDelegate; }
        ServiceRunner& getRunner() const noexcept                           { return runner; }

        /** Browses "_dlb-comms-srv" (or "_dlb-comms-cli" client side) over "_tcp" (or "_udp"); the
            browse lasts while the returned object lives; none when it could not start.
        */
        std::unique_ptr<IServiceRegistration> browse (bool clientSide, bool udp);

        /** Browses a service type given whole ("_name._tcp"). */
        std::unique_ptr<IServiceRegistration> browse (const std::string& serviceType);

    private:
        Dolby::Comms_Logging::Logger logger { "comms_mdns" };
        ServiceRunner& runner;
        std::vector<std::unique_ptr<BrowseContext>> contexts;
        IServiceDiscoveryDelegate* serviceDelegate = nullptr;
    };
}
