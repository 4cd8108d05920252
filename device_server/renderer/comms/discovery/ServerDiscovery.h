#pragma once

#include "device_server/renderer/comms/socket/Address.h"

#include <memory>
#include <string>

namespace Dolby::Comms
{
    /** Finds the renderer servers on the network: browses DNS-SD for their service, checks each resolved
        server with a short TCP connect, and reports servers that became reachable (found) and servers
        that stopped being reachable (lost). Reports run on the thread that calls run().

        When the loop fails (a report's callback throwing, or the system failing it), the failure is
        logged and the browse starts again after a back-off, until stop(); so does a browse that could
        not start (no DNS-SD daemon yet).
    */
    class ServerDiscovery
    {
    public:
        /** A probe that does not connect within this long counts as unreachable. */
        static constexpr int probeTimeoutMs = 500;

        /** The first wait before browsing again after a failure; doubled on each failure in a row, up to the longest. */
        static constexpr int firstRetryMs = 250;
        static constexpr int longestRetryMs = 30000;

        /** Starts the browse for the renderer's servers ("_dlb-comms-srv._tcp" unless told another type). */
        explicit ServerDiscovery (const std::string& serviceType = "_dlb-comms-srv._tcp");
        virtual ~ServerDiscovery();

        virtual void serverFound (const Address& address) = 0;
        virtual void serverLost (const Address& address) = 0;

        /** Runs the DNS-SD loop on the calling thread until stop(). */
        void run();

        /** Asks the loop to end and waits up to 500 ms for it. */
        void stop();

        class Impl;

    private:
        std::unique_ptr<Impl> impl;

        ServerDiscovery (const ServerDiscovery&) = delete;
        ServerDiscovery& operator= (const ServerDiscovery&) = delete;
    };
}
