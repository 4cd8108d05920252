/*
 * Watches for servers of one service type and tells its owner which can be reached. run() drives
 * the loop of a Session, and each resolved service comes back through serviceResolved(), which
 * probes it by TCP and compares it with the addresses known so far. After a failure the Session is
 * dropped and a new one is made after a growing wait, while the known addresses carry over. stop()
 * may come from another thread, so the session pointer and the stop flag are shared under the
 * mutex.
 */
#include "device_server/renderer/comms/discovery/ServerDiscovery.h"
#include "device_server/renderer/comms/discovery/IServiceDiscoveryDelegate.h"
#include "device_server/renderer/comms/discovery/ServiceBrowser.h"
#include "device_server/renderer/comms/discovery/ServiceRunner.h"
#include "device_server/renderer/comms/logging/Logger.h"
#include "device_server/renderer/comms/socket/Socket.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace Dolby::Comms
{
    class ServerDiscovery::Impl : public Dolby::DNS::IServiceDiscoveryDelegate
    {
    public:
        Impl (ServerDiscovery& o, std::string type) : owner (o), serviceType (std::move (type))
        {
            startSession();
        }

        void run();
        void stop();
        void serviceResolved (Dolby::DNS::ServiceInfo info) override;

    private:
        /** One browse with its loop; made anew after a failure. */
        struct Session
        {
            explicit Session (Impl& impl) : browser (runner)
            {
                browser.setDelegate (&impl);
                registration = browser.browse (impl.serviceType);
            }

            // Declared in order of dependence: destruction goes backwards, so the registration and
            // the browser go before the runner they refer to.
            Dolby::DNS::ServiceRunner runner;
            Dolby::DNS::ServiceBrowser browser;
            std::unique_ptr<Dolby::DNS::IServiceRegistration> registration;
        };

        void startSession();
        bool waitBeforeRetry (int& retryMs);

        ServerDiscovery& owner;
        std::string serviceType;
        Dolby::Comms_Logging::Logger logger { "comms_mdns" };
        // Used only in serviceResolved(), on the thread that is in run(), so it needs no lock.
        std::vector<Address> known;

        std::mutex mutex;
        std::condition_variable changed;
        std::shared_ptr<Session> session;
        bool stopRequested = false;
    };

    void ServerDiscovery::Impl::startSession()
    {
        // Built outside the lock, so a slow or failing start does not hold up stop().
        auto fresh = std::make_shared<Session> (*this);
        const std::lock_guard<std::mutex> lock (mutex);
        session = std::move (fresh);
    }

    bool ServerDiscovery::Impl::waitBeforeRetry (int& retryMs)
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait_for (lock, std::chrono::milliseconds (retryMs), [this] { return stopRequested; });
        // The wait for the next failure: 250, 500, 1000 and so on to 16000, then 30000, since
        // 32000 is over the cap.
        retryMs = std::min (retryMs * 2, longestRetryMs);
        return ! stopRequested;
    }

    void ServerDiscovery::Impl::run()
    {
        auto retryMs = firstRetryMs;

        for (;;)
        {
            std::shared_ptr<Session> current;

            {
                const std::lock_guard<std::mutex> lock (mutex);

                if (stopRequested)
                    return;

                current = session;
            }

            // A null session comes from a failed startSession(), a null registration from a browse
            // the library refused; both go on to the wait without running a loop.
            if (current != nullptr && current->registration != nullptr)
            {
                try
                {
                    current->runner.run();
                    return;
                }
                catch (const std::exception& e)
                {
                    logger.error ("renderer discovery failed (", e.what(), "); browsing again in ", retryMs, " ms");
                }
                catch (...)
                {
                    logger.error ("renderer discovery failed; browsing again in ", retryMs, " ms");
                }
            }

            {
                const std::lock_guard<std::mutex> lock (mutex);
                session.reset();
            }

            // Tears the failed browse down before the wait, unless stop() still holds it.
            current.reset();

            if (! waitBeforeRetry (retryMs))
                return;

            try
            {
                startSession();
            }
            catch (const std::exception& e)
            {
                logger.error ("renderer discovery could not start (", e.what(), ")");
            }
        }
    }

    void ServerDiscovery::Impl::stop()
    {
        std::shared_ptr<Session> current;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            // Set before the runner is asked to stop, so run() does not go on to another session.
            // The flag is not cleared: a later run() returns at once.
            stopRequested = true;
            current = session;
        }

        changed.notify_all();

        if (current != nullptr)
        {
            current->runner.requestStop();
            // Takes the runner's lock, which is held while reports run, so stop() must not be
            // called from serverFound() or serverLost().
            current->runner.waitStopped();
        }
    }

    void ServerDiscovery::Impl::serviceResolved (Dolby::DNS::ServiceInfo info)
    {
        const Address address { info.host, info.port };
        bool reachable = false;

        try
        {
            auto probe = Dolby::Comms_Connection::Socket::tcp();
            probe.connect (address, probeTimeoutMs);
            reachable = true;
        }
        catch (const std::exception&)
        {
        }

        const auto found = std::find_if (known.begin(), known.end(), [&] (const Address& a)
        {
            return a.host == address.host && a.port == address.port;
        });

        if (reachable && found == known.end())
        {
            // Known only once reported: a report that failed is made again when the browse starts afresh.
            known.push_back (address);

            try
            {
                owner.serverFound (address);
            }
            catch (...)
            {
                known.pop_back();
                throw;
            }
        }
        else if (reachable)
        {
            // A known server that is resolved again and still answers is reported lost and then
            // found, and stays in the list.
            owner.serverLost (address);
            owner.serverFound (address);
        }
        else if (found != known.end())
        {
            // Forgotten first, so the server counts as new when it answers again.
            known.erase (found);
            owner.serverLost (address);
        }
    }

    ServerDiscovery::ServerDiscovery (const std::string& serviceType)
        : impl (std::make_unique<Impl> (*this, serviceType))
    {
    }

    ServerDiscovery::~ServerDiscovery() = default;

    void ServerDiscovery::run()     { impl->run(); }
    void ServerDiscovery::stop()    { impl->stop(); }
}
