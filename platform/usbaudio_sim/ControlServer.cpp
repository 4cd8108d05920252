/*
 * Answers text commands for the simulated driver on a Unix domain socket, from one background
 * thread that serves one client at a time. A client sends a line, the thread has the Simulator
 * execute it, sends back a status line with the reply and closes the connection. start and stop
 * change the socket, pipe, path and thread under one lock, and stop joins the thread before it
 * closes what the thread uses. Whichever of serveDefaultOnce and serve runs first settles whether
 * the default path is ever tried.
 */
#include "platform/usbaudio_sim/ControlServer.h"

#include "platform/usbaudio_sim/Simulator.h"
#include "platform/usbaudio_sim/UsbAudioSimControl.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace usbaudiosim
{
    namespace
    {
        constexpr size_t maximumCommandLength = 64 * 1024;
        // Limits each single wait for more bytes from a client, not the whole exchange.
        constexpr int clientTimeoutMs = 2000;

        // Tells a live socket from a leftover file by connecting: this succeeds only while some
        // process listens there. The server at the other end sees a client that leaves without
        // sending anything.
        bool someoneServes (const sockaddr_un& address)
        {
            const int probe = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

            if (probe < 0)
                return false;

            const bool connected = ::connect (probe, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
            ::close (probe);
            return connected;
        }
    }

    ControlServer& ControlServer::get()
    {
        // The simulator must outlive the server's thread, which calls it: construct it first.
        Simulator::get();
        static ControlServer server;
        return server;
    }

    ControlServer::~ControlServer()
    {
        // stop joins the thread while this lock is held, so code running on the server's thread
        // must never take the lock, or both would wait forever.
        const std::lock_guard guard (lock);
        stop();
    }

    void ControlServer::serveDefaultOnce()
    {
        std::call_once (defaultOnce, [this]
        {
            const auto defaultPath = defaultSocketPath();

            if (defaultPath.empty())
                return;

            // The per-user folder is private: only this user reaches the socket.
            const auto slash = defaultPath.rfind ('/');

            // Only the last folder is made: for "/a/b/s" that is "/a/b", and "/a" must exist. The
            // result is ignored because the folder is usually there already; if it is truly
            // missing, bind fails later.
            if (slash != std::string::npos && slash > 0)
                ::mkdir (defaultPath.substr (0, slash).c_str(), 0700);

            // Another process (another server or test) may serve it already; then this one stays quiet.
            start (defaultPath);
        });
    }

    std::string ControlServer::getPath()
    {
        const std::lock_guard guard (lock);
        return path;
    }

    // The caller must hold the lock. Does no harm when nothing is running, since each step tests
    // its own state, and start relies on that.
    void ControlServer::stop()
    {
        if (thread.joinable())
        {
            // The byte is never read, so the pipe stays readable and the thread sees it even if it
            // was busy with a client when it was written.
            const char wake = 1;
            [[maybe_unused]] const auto written = ::write (wakePipe[1], &wake, 1);
            thread.join();
        }

        // Only after the join: closing earlier could let the system reuse a descriptor number the
        // thread is still polling.
        for (int* fd : { &listening, &wakePipe[0], &wakePipe[1] })
        {
            if (*fd >= 0)
                ::close (*fd);

            *fd = -1;
        }

        if (! path.empty())
            ::unlink (path.c_str());

        path.clear();
    }

    // An empty path stops the server and returns true, and the default stays off from then on.
    bool ControlServer::serve (const std::string& newPath)
    {
        // A socket chosen explicitly is never replaced by the default one later.
        std::call_once (defaultOnce, [] {});
        return start (newPath);
    }

    bool ControlServer::start (const std::string& newPath)
    {
        const std::lock_guard guard (lock);
        // The old server goes first, so a false result below means that none is running, not that
        // the old one goes on.
        stop();

        if (newPath.empty())
            return true;

        sockaddr_un address {};

        // Leaves room for the terminating zero: with Linux's 108-byte sun_path, 107 characters fit
        // and 108 are refused rather than cut short.
        if (newPath.size() >= sizeof (address.sun_path))
            return false;

        address.sun_family = AF_UNIX;
        std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", newPath.c_str());

        // Must come before the unlink, which would otherwise take the path away from a process
        // that is still serving it.
        if (someoneServes (address))
            return false;

        ::unlink (newPath.c_str()); // a socket left behind by a process that ended

        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return false;

        // bind creates the socket file with mode 0777 less the mask, here 0700, so it is private
        // from its first moment. The mask belongs to the whole process, hence the immediate
        // restore.
        const auto oldMask = ::umask (0077);
        const bool bound = ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
        ::umask (oldMask);

        if (! bound || ::listen (fd, 8) != 0 || ::pipe2 (wakePipe, O_CLOEXEC) != 0)
        {
            ::close (fd);
            return false;
        }

        listening = fd;
        path = newPath;
        // The thread gets its descriptors by value, so it needs neither the members nor the lock
        // that guards them.
        thread = std::thread ([this, fd, wake = wakePipe[0]] { run (fd, wake); });
        return true;
    }

    void ControlServer::run (int listeningSocket, int wakeReadEnd)
    {
        for (;;)
        {
            pollfd fds[2] { { listeningSocket, POLLIN, 0 }, { wakeReadEnd, POLLIN, 0 } };

            if (::poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;

                return;
            }

            // Checked before the listening socket, so a stop wins over clients that are still
            // waiting to be accepted.
            if (fds[1].revents != 0)
                return;

            if ((fds[0].revents & POLLIN) == 0)
                continue;

            const int connection = ::accept4 (listeningSocket, nullptr, nullptr, SOCK_CLOEXEC);

            if (connection >= 0)
            {
                answer (connection);
                ::close (connection);
            }
        }
    }

    void ControlServer::answer (int connection)
    {
        std::string command;
        char buffer[4096];

        // One line, bounded in length and time: a stuck or hostile client cannot hold the server.
        while (command.find ('\n') == std::string::npos)
        {
            pollfd waiting { connection, POLLIN, 0 };

            if (::poll (&waiting, 1, clientTimeoutMs) <= 0)
                return;

            const auto n = ::recv (connection, buffer, sizeof (buffer), 0);

            // A client may end its command by closing its sending side instead of sending a
            // newline; what arrived so far, even nothing, is then executed.
            if (n <= 0)
                break;

            command.append (buffer, (size_t) n);

            // Counts all bytes received, newline included: 65536 pass, 65537 are refused. As a
            // read adds at most 4096, the string never exceeds 69632 bytes.
            if (command.size() > maximumCommandLength)
            {
                sendAll (connection, "ERROR\ncommand too long");
                return;
            }
        }

        // One command per connection: of "a\nb" only "a" is executed and the rest is dropped.
        if (const auto newline = command.find ('\n'); newline != std::string::npos)
            command.resize (newline);

        std::string reply;
        const bool ok = Simulator::get().execute (command, reply);
        sendAll (connection, (ok ? "OK\n" : "ERROR\n") + reply);
    }
}
