#pragma once

#include "platform/usbaudio_sim/SharedStateVersion.h"

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

namespace usbaudiosim
{
    class DriverSession;
    class Simulator;

    /** Serves a simulator to other programs on a Unix-domain socket (MachineProtocol.h): each connection is
        one program's DriverSession, served on a thread of its own, its calls answered in order. Only
        processes of the same user are served.
    */
    class MachineServer
    {
    public:
        explicit MachineServer (Simulator& simulator);
        ~MachineServer();

        /** Binds the socket (reachable by this user only) and listens. Refuses a path where a live process
            serves already.
        */
        bool listen (const std::string& socketPath, std::string& problem);

        /** Serves on a thread of its own until stop(): a program that lets others into its own machine. */
        void start();

        /** Serves on the calling thread while programs are connected or devices plugged, as usbaudio-simd
            does: returns once neither is so (after the first program came, or startGraceMs without one),
            or when the socket file is no longer this server's (its folder was removed).
        */
        void runUntilIdle();

        /** Ends every connection and removes the socket. */
        void stop();

        std::string getPath();

        /** Serves one program's connection on the calling thread until it ends or breaks: what each
            connection's thread runs. The descriptor stays open. */
        void serveConnection (int fd);

        /** Whether a live process serves at this path. */
        static bool isServed (const std::string& socketPath);

        static constexpr int maximumConnections = 64;
        static constexpr int startGraceMs = 10000;

        /** A connection that holds nothing (no plug-and-play events, handles or device list) and sends no
            call for this long is closed; its program connects anew at its next call. */
        static constexpr int idleLimitMs = 5000;

        /** How long the rest of a call that began may take to come, and a reply to be taken. */
        static constexpr int frameTimeoutMs = 10000;

    private:
        struct Connection
        {
            int fd = -1;
            std::thread thread;
            bool ended = false;
        };

        void acceptLoop (bool untilIdle);
        void acceptOne();
        void serveProgram (Connection& connection);
        bool awaitCall (int fd, DriverSession& session);
        void reapEnded();
        void wake();
        bool socketIsOurs() const;
        bool isIdle();

        Simulator& simulator;
        std::mutex lock;
        std::string path;
        dev_t socketDevice = 0;
        ino_t socketInode = 0;
        int listening = -1;
        int wakePipe[2] { -1, -1 };
        std::thread acceptThread;
        std::list<Connection> connections;
        std::atomic<bool> stopping { false };
        bool hadProgram = false;
        SharedStateVersion stateVersion;
    };
}
