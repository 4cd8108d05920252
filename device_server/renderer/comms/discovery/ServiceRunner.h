#pragma once

#include "device_server/renderer/comms/discovery/IServiceRegistration.h"
#include "device_server/renderer/comms/logging/Logger.h"
#include "device_server/renderer/comms/socket/Socket.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Dolby::DNS
{
    class ServiceSocket;

    /** The loop that drives every DNS-SD request: waits in poll() on the requests' sockets (any number
        of them) and on a loopback wake-up pair, without a time-out, and lets the DNS-SD library handle
        whatever is ready. Reply handlers run on the loop's thread with its lock held.
    */
    class ServiceRunner
    {
    public:
        static constexpr int stopWaitMs = 500;

        ServiceRunner();
        ~ServiceRunner();

        /** Runs the loop on the calling thread until a stop is requested. Throws what a reply handler
            failed with (after the loop has ended), and std::runtime_error when poll() itself fails.
        */
        void run();

        bool isRunning() const;

        /** Ends the loop at its next wake-up (also when asked before it runs). */
        void requestStop();

        /** Waits up to stopWaitMs for the loop to end; true once it has. */
        bool waitStopped();

        /** Watches a request's socket; from a reply handler, from the next turn of the loop on. */
        void add (ServiceSocket* socket);
        void remove (ServiceSocket* socket);

        /** From a reply handler: a request that has done its work, destroyed once its result is processed. */
        void retire (std::unique_ptr<IServiceRegistration> finished);

        /** From a reply handler: ends the loop with this failure once the handler has returned. */
        void fail (std::exception_ptr failure);

    private:
        bool onLoopThread() const;
        void wake (char byte);

        Dolby::Comms_Logging::Logger logger { "comms_mdns" };
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool running = false;
        std::thread::id loopThread;
        std::vector<ServiceSocket*> active, pendingAdditions, pendingRemovals;
        std::vector<std::unique_ptr<IServiceRegistration>> retired;
        std::exception_ptr failure;
        std::pair<Dolby::Comms_Connection::Socket, Dolby::Comms_Connection::Socket> wakeUp;
    };
}
