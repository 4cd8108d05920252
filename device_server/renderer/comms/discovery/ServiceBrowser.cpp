/*
 * Starts DNS-SD browses and links their replies to a BrowseContext. Each browse makes a context
 * that lives as long as the browser, gives its address to the library, and wraps the library's
 * reference in a ServiceSocket for the caller to hold. The context reaches the delegate and the
 * runner through this object, so the browser must outlive the replies.
 */
#include "device_server/renderer/comms/discovery/ServiceBrowser.h"
#include "device_server/renderer/comms/discovery/BrowseContext.h"
#include "device_server/renderer/comms/discovery/ServiceSocket.h"
#include "shared/network/discovery/DnsSdSupport.h"

#include <dns_sd.h>

namespace Dolby::DNS
{
    ServiceBrowser::ServiceBrowser (ServiceRunner& r) : runner (r)
    {
        maronel::network::dnssd::silenceCompatibilityWarning();
    }

    ServiceBrowser::~ServiceBrowser() = default;

    std::unique_ptr<IServiceRegistration> ServiceBrowser::browse (bool clientSide, bool udp)
    {
        // Whole names: GCC 12 takes a string joined here for a write past its buffer (-Warray-bounds).
        const char* type = clientSide ? (udp ? "_dlb-comms-cli._udp" : "_dlb-comms-cli._tcp")
                                      : (udp ? "_dlb-comms-srv._udp" : "_dlb-comms-srv._tcp");
        return browse (std::string (type));
    }

    std::unique_ptr<IServiceRegistration> ServiceBrowser::browse (const std::string& serviceType)
    {
        // Held by pointer, so the address given to the library stays valid when the vector grows.
        contexts.push_back (std::make_unique<BrowseContext> (*this));
        auto* context = contexts.back().get();

        DNSServiceRef reference = nullptr;
        // A null domain means the default browse domains. The lambda captures nothing, as a C
        // callback requires; the context comes back as c.
        const auto error = DNSServiceBrowse (&reference, 0, kDNSServiceInterfaceIndexAny, serviceType.c_str(), nullptr,
                                             [] (DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex, DNSServiceErrorType e,
                                                 const char* name, const char* type, const char* domain, void* c)
                                             {
                                                 // In a reply without an error, the Add flag marks an
                                                 // instance that appeared, and its absence one that
                                                 // went away.
                                                 static_cast<BrowseContext*> (c)->browsed ((flags & kDNSServiceFlagsAdd) != 0, interfaceIndex,
                                                                                          (int) e, name, type, domain);
                                             },
                                             context);

        if (error != kDNSServiceErr_NoError)
        {
            logger.error ("DNSServiceBrowse failed with error: ", (int) error);
            return nullptr;
        }

        return std::make_unique<ServiceSocket> (runner, reference);
    }
}
