/*
 * Turns the replies of one DNS-SD browse into resolved service records. browsed() starts a resolve
 * for a reported instance, the library answers through resolveReply into resolved(), and a record
 * that passes the checks is stored and given to the browser's delegate. An instance has at most
 * one resolve under way, tracked by its full name until finish() hands it to the runner. A failure
 * while handling a reply is stored in the runner, which rethrows it from its loop.
 */
#include "device_server/renderer/comms/discovery/BrowseContext.h"
#include "device_server/renderer/comms/discovery/ServiceBrowser.h"
#include "device_server/renderer/comms/discovery/ServiceRunner.h"
#include "device_server/renderer/comms/discovery/ServiceSocket.h"

#include <arpa/inet.h>
#include <dns_sd.h>

namespace Dolby::DNS
{
    // Derives from IServiceRegistration so that finish() can hand it to ServiceRunner::retire().
    // The library holds its address as the callback context, so it lives behind a unique_ptr and
    // must not move.
    struct BrowseContext::Resolve : IServiceRegistration
    {
        Resolve (BrowseContext& c, std::string k) : context (c), key (std::move (k)) {}

        BrowseContext& context;
        std::string key;
        std::unique_ptr<ServiceSocket> socket;
    };

    namespace
    {
        // Nothing may unwind through the DNS-SD library: a handler's failure ends the loop once it has returned.
        template <typename Handler>
        void guarded (ServiceRunner& runner, Handler&& handler)
        {
            try
            {
                handler();
            }
            catch (...)
            {
                runner.fail (std::current_exception());
            }
        }

        void DNSSD_API resolveReply (DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType error, const char* fullName,
                                     const char* hostTarget, uint16_t port, uint16_t txtLength, const unsigned char* txt, void* context)
        {
            auto& request = *static_cast<BrowseContext::Resolve*> (context);
            // The library gives the port in network byte order: 8080 arrives as bytes 1F 90, which
            // a little-endian machine reads as 36895 until ntohs swaps them.
            request.context.resolved (request, (int) error, fullName, hostTarget, ntohs (port), txt, txtLength);
        }

        std::string text (const char* t)   { return t != nullptr ? t : ""; }
    }

    BrowseContext::BrowseContext (ServiceBrowser& b) : browser (b) {}
    BrowseContext::~BrowseContext() = default;

    void BrowseContext::browsed (bool added, std::uint32_t interfaceIndex, int error, const char* name, const char* type, const char* domain)
    {
        guarded (browser.getRunner(), [&]
        {
            logger.debug ("dnsServiceBrowseReply received ~ serviceName: ", ServiceInfo::cleaned (text (name)),
                          " regType: ", ServiceInfo::cleaned (text (type)), " replyDomain: ", ServiceInfo::cleaned (text (domain)));

            if (error != kDNSServiceErr_NoError)
            {
                logger.error ("DnsServiceBrowse reply returned error: ", error);
                return;
            }

            // The type and domain of a browse reply already end in a dot, so only the name needs
            // one: "Hall", "_dlb-comms-srv._tcp." and "local." make
            // "Hall._dlb-comms-srv._tcp.local.".
            const auto key = text (name) + "." + text (type) + text (domain);

            // A service that went away may never answer a resolve: the probe of its last record tells.
            if (! added)
            {
                // Without a stored record the removal falls through to a resolve, like an
                // addition.
                if (const auto known = lastResolved.find (key); known != lastResolved.end())
                {
                    report (known->second);
                    return;
                }
            }

            const std::lock_guard<std::mutex> lock (mutex);

            // The interface is not in the key, so a second interface reporting the same service is
            // skipped while the first resolve is under way.
            if (outstanding.count (key) != 0)
            {
                logger.debug ("skipping, service already found: ", ServiceInfo::cleaned (key));
                return;
            }

            auto request = std::make_unique<Resolve> (*this, key);
            DNSServiceRef reference = nullptr;
            const auto result = DNSServiceResolve (&reference, 0, interfaceIndex, name, type, domain, resolveReply, request.get());

            if (result != kDNSServiceErr_NoError)
            {
                logger.error ("DnsServiceResolve request returned error: ", (int) result);
                return;
            }

            request->socket = std::make_unique<ServiceSocket> (browser.getRunner(), reference);
            // Entered only once started: a failed start leaves no entry, so a later browse reply
            // can try again.
            outstanding.emplace (key, std::move (request));
        });
    }

    void BrowseContext::resolved (Resolve& request, int error, const char* fullName, const char* hostTarget, int port,
                                  const std::uint8_t* txt, std::size_t txtLength)
    {
        const auto key = request.key;

        guarded (browser.getRunner(), [&]
        {
            logger.debug ("dnsServiceResolveReply received ~ fullname: ", ServiceInfo::cleaned (text (fullName)),
                          " hosttarget: ", ServiceInfo::cleaned (text (hostTarget)), " port: ", port, " txtLen: ", txtLength);

            if (error != kDNSServiceErr_NoError)
            {
                logger.error ("DnsServiceResolve reply returned error: ", error);
                // Leaves this handler only; finish() still runs below.
                return;
            }

            try
            {
                if (const auto info = ServiceInfo::fromResolveReply (text (fullName), text (hostTarget), port, txt, txtLength))
                {
                    // Stored before the report, so a delegate that throws still leaves a record
                    // for a later removal to probe.
                    lastResolved[key] = *info;
                    report (*info);
                }
                else
                {
                    logger.warn ("dnsServiceResolveReply with a host that is not a host name: ", ServiceInfo::cleaned (text (hostTarget)));
                }
            }
            catch (const std::runtime_error& e)
            {
                // Runtime errors from the delegate pass through here too; with another message
                // they go on to guarded() and end the loop.
                if (std::string (e.what()) != "Invalid reg key")
                    throw;

                logger.warn ("dnsServiceResolveReply with a name that is not a service name: ", ServiceInfo::cleaned (text (fullName)));
            }
        });

        // Done, whatever came of it: the next browse reply for this service resolves it again.
        guarded (browser.getRunner(), [&] { finish (key); });
    }

    void BrowseContext::report (const ServiceInfo& info)
    {
        if (auto* delegate = browser.getDelegate())
            delegate->serviceResolved (info);
    }

    void BrowseContext::finish (const std::string& key)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = outstanding.find (key);

        if (found == outstanding.end())
            return;

        // Destroyed once the library has returned from this reply.
        found->second->socket->retired = true;
        // The flag set above makes the loop skip this socket from now on; the runner destroys the
        // request after the current pass over its sockets.
        browser.getRunner().retire (std::move (found->second));
        outstanding.erase (found);
    }
}
