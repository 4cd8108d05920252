/*
 * Polls the sockets of the active DNS-SD requests on one thread and lets the ready ones process
 * their results. Other threads change the socket list under the mutex and then write a byte to a
 * socket pair that the poll also watches. Handlers run on the loop thread with that mutex held, so
 * their calls to add(), remove(), retire() and fail() only queue work, which the loop picks up
 * once the sockets are processed.
 */
#include "device_server/renderer/comms/discovery/ServiceRunner.h"
#include "device_server/renderer/comms/discovery/ServiceSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>

namespace Dolby::DNS
{
    ServiceRunner::ServiceRunner()
        : wakeUp (Dolby::Comms_Connection::Socket::makeLoopbackPair())
    {
    }

    ServiceRunner::~ServiceRunner() = default;

    bool ServiceRunner::onLoopThread() const
    {
        // Read with the lock held by the loop (handlers) or taken by the caller's thread: the id only
        // changes while the loop starts and ends, and it is this thread's own id only on the loop.
        return loopThread == std::this_thread::get_id();
    }

    bool ServiceRunner::isRunning() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return running;
    }

    void ServiceRunner::wake (char byte)
    {
        // A 0 ends the loop; another value only makes it build its list again.
        wakeUp.second.write (&byte, 1);
    }

    void ServiceRunner::requestStop()
    {
        // A byte written before run() waits in the pair and still ends the loop once it is read.
        wake (0);
    }

    bool ServiceRunner::waitStopped()
    {
        std::unique_lock<std::mutex> lock (mutex);
        // True at once when the loop is not running, also before it has started; false when
        // stopWaitMs runs out.
        return changed.wait_for (lock, std::chrono::milliseconds (stopWaitMs), [this] { return ! running; });
    }

    void ServiceRunner::add (ServiceSocket* socket)
    {
        if (onLoopThread())
        {
            // The loop already holds the mutex here, and locking it twice on one thread is
            // undefined. The socket joins active at the start of the next pass.
            pendingAdditions.push_back (socket);
            return;
        }

        bool wakeLoop;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            active.push_back (socket);
            wakeLoop = running;
        }

        // The loop waits on the sockets it knew: it must watch this one too.
        if (wakeLoop)
            wake (1);
    }

    void ServiceRunner::remove (ServiceSocket* socket)
    {
        const auto erase = [socket] (std::vector<ServiceSocket*>& list)
        {
            list.erase (std::remove (list.begin(), list.end(), socket), list.end());
        };

        if (onLoopThread())
        {
            // A socket added and removed within one pass never reaches active.
            erase (pendingAdditions);
            pendingRemovals.push_back (socket);
            return;
        }

        bool wakeLoop;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            erase (active);
            erase (pendingAdditions);
            wakeLoop = running;
        }

        if (wakeLoop)
            wake (1);
    }

    void ServiceRunner::retire (std::unique_ptr<IServiceRegistration> finished)
    {
        retired.push_back (std::move (finished));
    }

    void ServiceRunner::fail (std::exception_ptr f)
    {
        // The first failure is the one run() rethrows; later ones in the same pass are dropped.
        if (failure == nullptr)
            failure = f;
    }

    void ServiceRunner::run()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            running = true;
            loopThread = std::this_thread::get_id();
        }

        changed.notify_all();

        struct Finish
        {
            ServiceRunner& r;

            // Runs on return and on an exception alike, so waitStopped() is woken either way.
            ~Finish()
            {
                {
                    const std::lock_guard<std::mutex> lock (r.mutex);
                    r.running = false;
                    // With no loop thread set, add() and remove() take the lock again, even on the
                    // thread that ran the loop.
                    r.loopThread = {};
                }

                r.changed.notify_all();
            }
        } finish { *this };

        std::vector<pollfd> descriptors;
        std::vector<ServiceSocket*> watched;

        for (;;)
        {
            descriptors.clear();
            watched.clear();

            {
                const std::lock_guard<std::mutex> lock (mutex);

                if (! running)
                    return;

                active.insert (active.end(), pendingAdditions.begin(), pendingAdditions.end());
                pendingAdditions.clear();
                // The wake-up socket comes first, so watched[i] belongs to descriptors[i + 1].
                descriptors.push_back ({ (int) wakeUp.first.getHandle(), POLLIN, 0 });

                for (auto* s : active)
                {
                    descriptors.push_back ({ (int) s->getHandle(), POLLIN, 0 });
                    watched.push_back (s);
                }
            }

            // Waits without a time limit and without the mutex, so other threads can change the
            // list meanwhile; their wake byte ends the wait.
            const auto readyCount = ::poll (descriptors.data(), (nfds_t) descriptors.size(), -1);
            logger.debug ("select returned readyCount ", readyCount);

            if (readyCount < 0 && errno != EINTR)
            {
                const auto error = errno;
                throw std::runtime_error (std::string ("poll failed: ") + std::strerror (error));
            }

            if (readyCount < 1)
                continue;

            std::exception_ptr failed;

            {
                const std::lock_guard<std::mutex> lock (mutex);

                for (std::size_t i = 0; i < watched.size(); ++i)
                {
                    auto* s = watched[i];

                    // Another thread may have removed it since the wait began; a retired one is done.
                    if (descriptors[i + 1].revents == 0 || s->retired
                        || std::find (active.begin(), active.end(), s) == active.end()
                        || std::find (pendingRemovals.begin(), pendingRemovals.end(), s) != pendingRemovals.end()
                        || (int) s->getHandle() != descriptors[i + 1].fd)
                        continue;

                    if (const auto error = s->processResult(); error != 0)
                        logger.error ("DNSServiceProcessResult returned error: ", error);
                }

                // Cleared after the sockets and before the removals below, so a removal queued by
                // a destructor here is applied in this same pass.
                retired.clear();

                for (auto* s : pendingRemovals)
                    active.erase (std::remove (active.begin(), active.end(), s), active.end());

                pendingRemovals.clear();
                failed = std::exchange (failure, nullptr);
            }

            if (failed != nullptr)
                std::rethrow_exception (failed);

            // Looked at last, so results that were ready in the same pass are handled before a
            // stop. One byte is read per pass; others left in the pair wake the next poll.
            if (descriptors[0].revents != 0)
            {
                char byte = 1;

                if (wakeUp.first.read (&byte, 1) <= 0 || byte == 0)
                {
                    {
                        const std::lock_guard<std::mutex> lock (mutex);
                        running = false;
                    }

                    changed.notify_all();
                }
            }
        }
    }
}
