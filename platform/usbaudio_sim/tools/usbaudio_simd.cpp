// usbaudio-simd: owns the simulated USB audio devices of the programs that share a per-user runtime
// folder, as the real driver does on Windows. Every program that loads the driver library reaches it over
// its socket; the first one that needs it starts it. It lives while devices are plugged or programs are
// connected, and ends when neither is so, or when its socket's folder is removed.
//
//   usbaudio-simd [--socket PATH] [--foreground]
//
// Without --foreground it goes to the background once it serves, so that its starter knows the socket
// answers when it ends.

#include "platform/usbaudio_sim/MachineServer.h"
#include "platform/usbaudio_sim/MachineSocketPath.h"
#include "platform/usbaudio_sim/Simulator.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
    enum class Ownership { taken, servedAlready, failed };

    /** Takes the socket's lock file: one owner per socket. An owner that is ending still holds it for a
        moment; this one waits for that.
    */
    Ownership takeOwnership (const std::string& socketPath, int& lockFd)
    {
        lockFd = ::open ((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

        if (lockFd < 0)
            return Ownership::failed;

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

        while (::flock (lockFd, LOCK_EX | LOCK_NB) != 0)
        {
            if (usbaudiosim::MachineServer::isServed (socketPath))
                return Ownership::servedAlready;

            if (std::chrono::steady_clock::now() > deadline)
                return Ownership::failed;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return Ownership::taken;
    }
}

int main (int argc, char** argv)
{
    // Descriptors the starter did not mean to pass on (a host's sockets and pipes) are not kept open.
    ::close_range (3, ~0u, 0);
    std::signal (SIGPIPE, SIG_IGN);

    std::string socketPath = usbaudiosim::defaultSocketPath();
    bool foreground = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);

        if (argument == "--socket" && i + 1 < argc)
            socketPath = argv[++i];
        else if (argument == "--foreground")
            foreground = true;
        else
        {
            std::fprintf (stderr, "usage: usbaudio-simd [--socket PATH] [--foreground]\n");
            return 2;
        }
    }

    std::string problem;

    if (socketPath.empty() || ! usbaudiosim::prepareSocketFolder (socketPath, problem))
    {
        std::fprintf (stderr, "usbaudio-simd: %s\n", socketPath.empty() ? "no socket to serve" : problem.c_str());
        return 1;
    }

    int lockFd = -1;
    const auto ownership = takeOwnership (socketPath, lockFd);

    // Another owner serves the socket: the programs reach that one.
    if (ownership == Ownership::servedAlready)
        return 0;

    usbaudiosim::MachineServer server (usbaudiosim::Simulator::get());

    if (ownership == Ownership::failed || ! server.listen (socketPath, problem))
    {
        std::fprintf (stderr, "usbaudio-simd: %s\n", problem.empty() ? ("cannot hold " + socketPath + ".lock").c_str() : problem.c_str());
        return 1;
    }

    if (! foreground)
    {
        const auto child = ::fork();

        if (child < 0)
            return 1;

        if (child > 0)
            ::_exit (0);

        ::setsid();
    }

    server.runUntilIdle();
    ::close (lockFd);
    return 0;
}
