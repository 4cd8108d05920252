#pragma once

#include "device_server/renderer/comms/discovery/ServiceInfo.h"
#include "device_server/renderer/comms/logging/Logger.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Dolby::DNS
{
    class ServiceBrowser;

    /** One browse: the resolves it has under way, keyed by the instance's full name, and the last record
        of each instance it resolved.
    */
    class BrowseContext
    {
    public:
        explicit BrowseContext (ServiceBrowser& browser);
        ~BrowseContext();

        /** A browse reply (loop thread). */
        void browsed (bool added, std::uint32_t interfaceIndex, int error, const char* name, const char* type, const char* domain);

        struct Resolve;

        /** A resolve reply (loop thread). */
        void resolved (Resolve& request, int error, const char* fullName, const char* hostTarget, int port,
                       const std::uint8_t* txt, std::size_t txtLength);

    private:
        void report (const ServiceInfo& info);
        void finish (const std::string& key);

        ServiceBrowser& browser;
        Dolby::Comms_Logging::Logger logger { "comms_mdns" };
        std::mutex mutex;
        std::unordered_map<std::string, std::unique_ptr<Resolve>> outstanding;
        std::map<std::string, ServiceInfo> lastResolved;
    };
}
