#pragma once

#include "platform/usbaudio_sim/MachineProtocol.h"
#include "platform/usbaudio_sim/MachineSocketPath.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace usbaudiosim
{
    /** A program's connection to the process that owns the simulated devices: one socket kept open, calls
        answered in order. Its user serialises the calls. A call allocates nothing: the frames live on the
        stack and the bytes go straight between the caller's buffers and the socket.
    */
    class MachineConnection
    {
    public:
        MachineConnection() = default;
        ~MachineConnection() { disconnect(); reapStarter(); }

        MachineConnection (const MachineConnection&) = delete;
        MachineConnection& operator= (const MachineConnection&) = delete;

        /** Connects to the machine served at the socket. With an owner program (usbaudio-simd), starts it
            for the socket when nobody serves there. False, with the reason, when no machine answers within
            limitMs (an owner that accepts but does not answer counts as none).
        */
        bool connect (const std::string& socketPath, const std::string& ownerProgram, std::string& problem,
                      int limitMs = startLimitMs)
        {
            disconnect();
            reapStarter();
            problem.clear();

            if (! prepareSocketFolder (socketPath, problem))
                return false;

            const auto start = std::chrono::steady_clock::now();
            auto lastStart = start - std::chrono::hours (1);

            for (;;)
            {
                if (const int s = connectTo (socketPath); s >= 0)
                {
                    // An owner that accepts but does not answer (stopped) holds the caller no longer than the limit.
                    const auto left = limitMs - (int) std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
                    setTimeouts (s, std::clamp (left, 100, callTimeoutMs));

                    if (greet (s, socketPath, problem))
                    {
                        fd = s;
                        setTimeouts (fd, callTimeoutMs);
                        timeoutMs = callTimeoutMs;
                        reapStarterWhenItEnds();
                        return true;
                    }

                    ::close (s);

                    // An owner of another build answers the same way every time; one that stopped does not answer.
                    if (! problem.empty())
                        return false;

                    // Else the owner was ending as this connection came: the next one finds a new owner.
                }
                else if (ownerProgram.empty())
                {
                    problem = "no simulated driver serves " + socketPath;
                    return false;
                }

                if (starter > 0)
                {
                    int status = 0;
                    const auto ended = ::waitpid (starter, &status, WNOHANG);

                    if (ended == starter && ! (WIFEXITED (status) && WEXITSTATUS (status) == 0))
                    {
                        problem = ownerProgram + " could not serve " + socketPath + " (its messages: " + socketPath + ".log)";
                        return false;
                    }

                    // Ended well (it serves, or found one that does), or reaped by the host itself.
                    if (ended != 0)
                        starter = 0;
                }

                const auto now = std::chrono::steady_clock::now();

                if (starter == 0 && ! ownerProgram.empty() && now - lastStart > std::chrono::milliseconds (500))
                {
                    starter = startOwner (ownerProgram, socketPath, problem);
                    lastStart = now;

                    if (starter < 0)
                        return false;
                }

                if (now - start > std::chrono::milliseconds (limitMs))
                {
                    problem = "no simulated driver answers at " + socketPath + " (its messages: " + socketPath + ".log)";
                    return false;
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }

        void disconnect()
        {
            if (fd >= 0)
                ::close (fd);

            fd = -1;
            ownerProcess = 0;
        }

        bool isConnected() const noexcept       { return fd >= 0; }

        /** Whether the owner closed the connection between calls (it drops connections that hold nothing
            and stay quiet): then it is given up, so that the next call connects anew.
        */
        bool wasClosedByOwner()
        {
            pollfd waiting { fd, POLLIN | POLLRDHUP, 0 };

            // Nothing comes unasked: anything readable now is the end of the connection.
            if (fd < 0 || ::poll (&waiting, 1, 0) == 0)
                return false;

            disconnect();
            return true;
        }

        /** The process that owns the devices. */
        int getOwnerProcess() const noexcept    { return ownerProcess; }

        /** One call and its reply; the reply's bytes go to `output` (at most call.outputCapacity). The
            `events` travel beside the call. False, and disconnected, when the connection broke.
        */
        bool call (const protocol::Call& call, const void* input, void* output, protocol::Reply& reply,
                   const int* events = nullptr, int numEvents = 0)
        {
            if (! exchange (call, input, reply, events, numEvents))
                return false;

            if (reply.outputLength > call.outputCapacity || ! receiveAll (fd, output, reply.outputLength))
            {
                disconnect();
                return false;
            }

            return true;
        }

        /** A control command and its reply text; false when the connection broke. */
        bool execute (const std::string& command, bool& accepted, std::string& replyText)
        {
            if (command.size() > protocol::maximumCommandBytes)
            {
                accepted = false;
                replyText = "a command is at most " + std::to_string (protocol::maximumCommandBytes) + " bytes";
                return true;
            }

            protocol::Call call;
            call.function = (uint32_t) protocol::Function::execute;
            call.inputLength = (uint32_t) command.size();
            call.outputCapacity = protocol::maximumOutput (protocol::Function::execute);
            protocol::Reply reply;

            if (! exchange (call, command.data(), reply, nullptr, 0))
                return false;

            replyText.resize (std::min (reply.outputLength, call.outputCapacity));

            if (reply.outputLength > call.outputCapacity || ! receiveAll (fd, replyText.data(), replyText.size()))
            {
                disconnect();
                return false;
            }

            accepted = reply.status == 0;
            return true;
        }

        /** Writes a frame and the bytes after it, with file descriptors beside them; false when the peer
            went away.
        */
        static bool sendFrame (int s, const void* frame, size_t frameSize, const void* bytes, size_t size,
                               const int* events = nullptr, int numEvents = 0)
        {
            iovec parts[2] { { const_cast<void*> (frame), frameSize }, { const_cast<void*> (bytes), bytes != nullptr ? size : 0 } };
            alignas (cmsghdr) char control[CMSG_SPACE (2 * sizeof (int))] {};
            msghdr message {};
            message.msg_iov = parts;
            message.msg_iovlen = parts[1].iov_len > 0 ? 2 : 1;

            if (events != nullptr && numEvents > 0 && numEvents <= 2)
            {
                message.msg_control = control;
                message.msg_controllen = CMSG_SPACE ((size_t) numEvents * sizeof (int));
                auto* header = CMSG_FIRSTHDR (&message);
                header->cmsg_level = SOL_SOCKET;
                header->cmsg_type = SCM_RIGHTS;
                header->cmsg_len = CMSG_LEN ((size_t) numEvents * sizeof (int));
                std::memcpy (CMSG_DATA (header), events, (size_t) numEvents * sizeof (int));
            }

            size_t left = parts[0].iov_len + parts[1].iov_len;

            while (left > 0)
            {
                const auto sent = ::sendmsg (s, &message, MSG_NOSIGNAL);

                if (sent < 0 && errno == EINTR)
                    continue;

                if (sent <= 0)
                    return false;

                left -= (size_t) sent;

                // The descriptors went with the first bytes; what is left of the parts follows.
                message.msg_control = nullptr;
                message.msg_controllen = 0;

                for (auto remaining = (size_t) sent; remaining > 0 && message.msg_iovlen > 0;)
                {
                    const auto step = std::min (remaining, message.msg_iov->iov_len);
                    message.msg_iov->iov_base = static_cast<char*> (message.msg_iov->iov_base) + step;
                    message.msg_iov->iov_len -= step;
                    remaining -= step;

                    if (message.msg_iov->iov_len == 0)
                    {
                        ++message.msg_iov;
                        --message.msg_iovlen;
                    }
                }
            }

            return true;
        }

        /** Reads exactly `size` bytes; false when the peer went away or did not answer in time. */
        static bool receiveAll (int s, void* data, size_t size)
        {
            auto* bytes = static_cast<char*> (data);

            while (size > 0)
            {
                const auto n = ::recv (s, bytes, size, 0);

                if (n < 0 && errno == EINTR)
                    continue;

                if (n <= 0)
                    return false;

                bytes += n;
                size -= (size_t) n;
            }

            return true;
        }

        /** How long a socket's sends and receives may wait. */
        static void setTimeouts (int s, int milliseconds)
        {
            const timeval timeout { milliseconds / 1000, (milliseconds % 1000) * 1000 };
            ::setsockopt (s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
            ::setsockopt (s, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));
        }

        /** How long a driver call's reply may take before the connection counts as broken: as the real
            driver answers within a USB control transfer's time-out, a program's thread never waits longer
            on an owner that stopped.
        */
        static constexpr int callTimeoutMs = 2000;

        /** How long a control command or a firmware file (tests and tools, the updater) may take. */
        static constexpr int longCallTimeoutMs = 30000;

        /** How long connect() waits for an owner it started. */
        static constexpr int startLimitMs = 10000;

    private:
        bool exchange (const protocol::Call& call, const void* input, protocol::Reply& reply, const int* events, int numEvents)
        {
            const auto function = (protocol::Function) call.function;
            const auto limit = function == protocol::Function::execute || function == protocol::Function::loadFirmware
                                   ? longCallTimeoutMs : callTimeoutMs;

            if (fd >= 0 && limit != timeoutMs)
            {
                setTimeouts (fd, limit);
                timeoutMs = limit;
            }

            if (fd >= 0 && sendCall (fd, call, input, events, numEvents) && receiveAll (fd, &reply, sizeof (reply)))
                return true;

            disconnect();
            return false;
        }

        bool greet (int s, const std::string& socketPath, std::string& problem)
        {
            protocol::Call hello;
            hello.function = (uint32_t) protocol::Function::hello;
            hello.arguments[0] = protocol::version;
            protocol::Reply reply;
            errno = 0;

            if (! sendCall (s, hello, nullptr, nullptr, 0) || ! receiveAll (s, &reply, sizeof (reply)))
            {
                // An owner that took the connection and said nothing in time (stopped) is not waited for
                // again; one that closed it was ending, and the next attempt finds its successor.
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    problem = "the simulated driver at " + socketPath + " does not answer";

                return false;
            }

            if (reply.values[0] != protocol::version)
            {
                problem = "the simulated driver at " + socketPath + " (process " + std::to_string (reply.values[1])
                        + ") is of another build: end that process";
                return false;
            }

            ownerProcess = (int) reply.values[1];
            return true;
        }

        static int connectTo (const std::string& socketPath)
        {
            sockaddr_un address {};

            if (socketPath.empty() || socketPath.size() >= sizeof (address.sun_path))
                return -1;

            address.sun_family = AF_UNIX;
            std::memcpy (address.sun_path, socketPath.c_str(), socketPath.size() + 1);
            const int s = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

            if (s < 0)
                return -1;

            // Before connecting: an owner that stopped with its backlog full would hold connect() too.
            setTimeouts (s, callTimeoutMs);

            if (::connect (s, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
            {
                ::close (s);
                return -1;
            }

            return s;
        }

        /** The owner started last, once it has gone to the background (or ended): no child is left unreaped. */
        /** The owner we started leaves its first process behind once it serves: reaped as it ends, on a
            thread of its own, so that no program keeps a zombie child and none waits for it. */
        void reapStarterWhenItEnds()
        {
            if (starter <= 0)
                return;

            std::thread ([process = std::exchange (starter, 0)] { ::waitpid (process, nullptr, 0); }).detach();
        }

        void reapStarter()
        {
            if (starter > 0 && ::waitpid (starter, nullptr, WNOHANG) != 0)
                starter = 0;
        }

        /** Starts the owner program for the socket, its messages going to <socket>.log; its process id. */
        static pid_t startOwner (const std::string& program, const std::string& socketPath, std::string& problem)
        {
            const auto log = socketPath + ".log";
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);

            // The host may block or ignore signals (the device server blocks SIGTERM in every thread); the
            // owner must still end on them.
            posix_spawnattr_t attributes;
            posix_spawnattr_init (&attributes);
            sigset_t none, defaults;
            sigemptyset (&none);
            sigemptyset (&defaults);

            for (const int signal : { SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD })
                sigaddset (&defaults, signal);

            posix_spawnattr_setsigmask (&attributes, &none);
            posix_spawnattr_setsigdefault (&attributes, &defaults);
            posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

            std::string programArgument (program), socketOption ("--socket"), socketArgument (socketPath);
            char* arguments[] = { programArgument.data(), socketOption.data(), socketArgument.data(), nullptr };
            pid_t child = 0;
            const auto result = ::posix_spawn (&child, program.c_str(), &actions, &attributes, arguments, environ);
            posix_spawnattr_destroy (&attributes);
            posix_spawn_file_actions_destroy (&actions);

            if (result != 0)
            {
                problem = "cannot start " + program + ": " + std::strerror (result);
                return -1;
            }

            return child;
        }

        static bool sendCall (int s, const protocol::Call& call, const void* input, const int* events, int numEvents)
        {
            return sendFrame (s, &call, sizeof (call), input, input != nullptr ? call.inputLength : 0, events, numEvents);
        }

        int fd = -1;
        int ownerProcess = 0;
        int timeoutMs = 0;
        pid_t starter = 0;
    };
}
