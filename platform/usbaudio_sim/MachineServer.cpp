/*
 * Serves a Simulator to other programs over a Unix-domain socket, with one accept loop and a
 * thread for each connection. listen() has to succeed before start() or runUntilIdle() enters that
 * loop, since it makes both the socket and the wake pipe that the loop polls. A connection's
 * thread reads a call and its bytes, passes it to the simulator under that connection's own
 * session and sends the reply. When it finishes, it marks its entry ended under the lock and wakes
 * the loop, which joins it and closes its descriptor.
 */
#include "platform/usbaudio_sim/MachineServer.h"

#include "platform/usbaudio_sim/MachineConnection.h"
#include "platform/usbaudio_sim/Simulator.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

namespace usbaudiosim
{
    namespace
    {
        /** A program's buffers keep what a large call grew them to up to this size. */
        constexpr size_t keptBufferSize = 1024 * 1024;

        /** A call's bytes are taken in steps of this size, so that memory follows the bytes that came, not
            the size a call declared. */
        constexpr size_t inputStep = 1024 * 1024;

        /** Reads a call's bytes into `input`, growing it as they come. */
        bool receiveInput (int fd, std::vector<uint8_t>& input, size_t length)
        {
            input.clear();

            while (input.size() < length)
            {
                const auto had = input.size();
                // Adds at most 1 MB a pass: a declared 2.5 MB grows the buffer to 1, 2 and then
                // 2.5 MB, and a sender that stops after the first step leaves it at 2 MB.
                input.resize (had + std::min (length - had, inputStep));

                if (! MachineConnection::receiveAll (fd, input.data() + had, input.size() - had))
                    return false;
            }

            return true;
        }

        bool makeAddress (const std::string& path, sockaddr_un& address)
        {
            address = {};

            // The `>=` keeps room for the terminating zero: with Linux's 108-byte sun_path the
            // longest path taken has 107 characters.
            if (path.empty() || path.size() >= sizeof (address.sun_path))
                return false;

            address.sun_family = AF_UNIX;
            std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", path.c_str());
            return true;
        }

        /** Reads a call and the file descriptors that came with it (at most two; the others are closed). */
        bool receiveCall (int fd, protocol::Call& call, int (&events)[2], int& numEvents)
        {
            numEvents = 0;
            // The CMSG macros read cmsghdr structures straight out of this buffer, hence the
            // alignment.
            alignas (cmsghdr) char control[CMSG_SPACE (4 * sizeof (int))];
            iovec part { &call, sizeof (call) };
            msghdr message {};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof (control);

            ssize_t received;

            // The descriptors arrive close-on-exec already, so a program started meanwhile by
            // another thread cannot inherit them. A signal only restarts the read.
            do
                received = ::recvmsg (fd, &message, MSG_CMSG_CLOEXEC);
            while (received < 0 && errno == EINTR);

            if (received <= 0)
                return false;

            for (auto* header = CMSG_FIRSTHDR (&message); header != nullptr; header = CMSG_NXTHDR (&message, header))
            {
                if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
                    continue;

                // cmsg_len counts the header too: on a 64-bit system two descriptors give 24
                // bytes, less 16 for the header, so 8 / 4 = 2.
                const auto count = (header->cmsg_len - CMSG_LEN (0)) / sizeof (int);

                for (size_t i = 0; i < count; ++i)
                {
                    int event;
                    std::memcpy (&event, CMSG_DATA (header) + i * sizeof (int), sizeof (int));

                    if (numEvents < 2)
                        events[numEvents++] = event;
                    else
                        ::close (event);
                }
            }

            // A stream socket may deliver part of the frame: if 24 of the 40 bytes came, the other
            // 16 are read in behind them.
            return MachineConnection::receiveAll (fd, reinterpret_cast<char*> (&call) + received, sizeof (call) - (size_t) received);
        }

        // The kernel supplies the peer's user id, not the peer itself. A failed lookup counts as
        // another user.
        bool isSameUser (int fd)
        {
            ucred peer {};
            socklen_t length = sizeof (peer);
            return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
        }
    }

    MachineServer::MachineServer (Simulator& s)
        : simulator (s)
    {
    }

    MachineServer::~MachineServer()
    {
        // Threads that use this object must be joined before it goes. After an earlier stop() this
        // finds the descriptors at -1 and the list empty, and does nothing more to them.
        stop();
    }

    // Connecting tells a live server from a leftover file, which refuses the connection once its
    // process has ended. An unusable path counts as not served.
    bool MachineServer::isServed (const std::string& socketPath)
    {
        sockaddr_un address;
        const int probe = makeAddress (socketPath, address) ? ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;

        if (probe < 0)
            return false;

        const bool connected = ::connect (probe, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
        ::close (probe);
        return connected;
    }

    std::string MachineServer::getPath()
    {
        // listen() and stop() change the path under the same lock, so a caller on another thread
        // gets a whole copy.
        const std::lock_guard guard (lock);
        return path;
    }

    bool MachineServer::listen (const std::string& socketPath, std::string& problem)
    {
        sockaddr_un address;

        if (! makeAddress (socketPath, address))
        {
            problem = "not a usable socket path: " + socketPath;
            return false;
        }

        // This has to come before the unlink below, which would otherwise take the socket file
        // away from a live server.
        if (isServed (socketPath))
        {
            problem = "another process serves " + socketPath;
            return false;
        }

        ::unlink (socketPath.c_str()); // a socket left behind by a process that ended

        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
        {
            problem = "cannot make a socket";
            return false;
        }

        // bind() creates the socket file, and this mask denies it to group and others. The mask
        // belongs to the whole process, so it is put back straight after.
        const auto oldMask = ::umask (0077);
        const bool bound = ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
        ::umask (oldMask);
        struct stat info {};

        // The stat result identifies the file just bound; socketIsOurs() compares against it
        // later.
        if (! bound || ::listen (fd, 64) != 0 || ::stat (socketPath.c_str(), &info) != 0 || ::pipe2 (wakePipe, O_CLOEXEC) != 0)
        {
            ::close (fd);
            problem = "cannot serve " + socketPath + ": " + std::strerror (errno);
            return false;
        }

        // Without the file the programs only lose their shortcut for repeated reads.
        if (stateVersion.create (socketPath))
            simulator.publishStateVersion (&stateVersion);

        // Set only once everything has succeeded: after a failure `listening` is still -1, and
        // stop() sees no socket to remove.
        const std::lock_guard guard (lock);
        listening = fd;
        path = socketPath;
        socketDevice = info.st_dev;
        socketInode = info.st_ino;
        return true;
    }

    void MachineServer::start()
    {
        acceptThread = std::thread ([this] { acceptLoop (false); });
    }

    void MachineServer::runUntilIdle()
    {
        acceptLoop (true);
        stop();
    }

    // Makes the poll in acceptLoop() return. The byte's value carries nothing; the loop reads it
    // and drops it.
    void MachineServer::wake()
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (wakePipe[1], &byte, 1);
    }

    void MachineServer::acceptLoop (bool untilIdle)
    {
        const auto started = std::chrono::steady_clock::now();

        while (! stopping)
        {
            pollfd waiting[2] { { listening, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
            // Neither a removed folder nor the end of the grace time writes to the pipe, so the
            // idle-watching loop looks once a second. The other sleeps until a connection or a
            // wake comes.
            const auto ready = ::poll (waiting, 2, untilIdle ? 1000 : -1);

            if (stopping)
                return;

            if (ready > 0 && (waiting[1].revents & POLLIN) != 0)
            {
                // One read merges up to 64 wakes. That loses nothing, because each pass looks
                // through the whole connection list anyway.
                char drained[64];
                [[maybe_unused]] const auto n = ::read (wakePipe[0], drained, sizeof (drained));
            }

            if (ready > 0 && (waiting[0].revents & POLLIN) != 0)
                acceptOne();

            // Comes before the idle check, since isIdle() counts a finished connection until it is
            // off the list.
            reapEnded();

            if (! untilIdle)
                continue;

            // Nobody reaches a socket whose folder is gone (a test network or test that ended).
            if (! socketIsOurs())
                return;

            // Until a first program has come, an idle server waits out the 10 s of startGraceMs.
            // If one comes and leaves after 2 s with nothing plugged, the server ends without
            // waiting for the rest.
            if (isIdle() && (hadProgram || std::chrono::steady_clock::now() - started > std::chrono::milliseconds (startGraceMs)))
                return;
        }
    }

    bool MachineServer::isIdle()
    {
        const std::lock_guard guard (lock);
        return connections.empty() && simulator.getNumPlugged() == 0;
    }

    // Device and inode together name one file, so a new socket that another process bound at the
    // same path is not taken for this one.
    bool MachineServer::socketIsOurs() const
    {
        struct stat info {};
        return ::stat (path.c_str(), &info) == 0 && info.st_dev == socketDevice && info.st_ino == socketInode;
    }

    void MachineServer::acceptOne()
    {
        const int fd = ::accept4 (listening, nullptr, nullptr, SOCK_CLOEXEC);

        if (fd < 0)
            return;

        const std::lock_guard guard (lock);

        // Finished connections count towards the 64 until they are reaped.
        if (! isSameUser (fd) || connections.size() >= (size_t) maximumConnections)
        {
            ::close (fd);
            return;
        }

        // A frame begun is finished in time, and a reply is taken: else the connection ends.
        MachineConnection::setTimeouts (fd, frameTimeoutMs);

        hadProgram = true;
        // A std::list never moves its elements, so the reference given to the thread holds until
        // reapEnded() or stop() has joined it.
        auto& connection = connections.emplace_back();
        connection.fd = fd;
        connection.thread = std::thread ([this, &connection] { serveProgram (connection); });
    }

    void MachineServer::reapEnded()
    {
        std::list<Connection> ended;

        {
            const std::lock_guard guard (lock);

            for (auto it = connections.begin(); it != connections.end();)
            {
                // Taken before the splice, after which `it` belongs to the other list and could
                // not lead on through this one.
                const auto next = std::next (it);

                if (it->ended)
                    ended.splice (ended.end(), connections, it);

                it = next;
            }
        }

        for (auto& connection : ended)
        {
            // The join happens outside the lock, so other connections can go on marking their end.
            // Closing only afterwards keeps the descriptor's number from being reused while the
            // thread may still use it.
            connection.thread.join();
            ::close (connection.fd);
        }
    }

    void MachineServer::stop()
    {
        // Set before the wake, so that the loop sees it when its poll returns.
        stopping = true;

        if (wakePipe[1] >= 0)
            wake();

        // With the accept thread gone, no connection can be added while the list below is ended.
        if (acceptThread.joinable())
            acceptThread.join();

        {
            const std::lock_guard guard (lock);

            // Shutting down, rather than closing, brings threads out of a blocked poll or receive
            // and leaves the descriptors valid until they are joined.
            for (auto& connection : connections)
                ::shutdown (connection.fd, SHUT_RDWR);
        }

        // Done without the lock: serveProgram() takes it to mark its end, so holding it across the
        // join would deadlock.
        for (auto& connection : connections)
        {
            connection.thread.join();
            ::close (connection.fd);
        }

        connections.clear();

        if (stateVersion.isOpen())
        {
            // The simulator has to let go of the page before it is unmapped.
            simulator.publishStateVersion (nullptr);
            // Another server at the same path would use the same version file name, so the file
            // goes only if the socket is still this server's. The test needs the socket file, so
            // it precedes the unlink below.
            stateVersion.close (listening < 0 || socketIsOurs());
        }

        if (listening >= 0)
        {
            if (socketIsOurs())
                ::unlink (path.c_str());

            ::close (listening);
            listening = -1;
        }

        for (int* fd : { &wakePipe[0], &wakePipe[1] })
        {
            if (*fd >= 0)
                ::close (*fd);

            *fd = -1;
        }

        const std::lock_guard guard (lock);
        path.clear();
    }

    bool MachineServer::awaitCall (int fd, DriverSession& session)
    {
        // Connections are few (maximumConnections): one that holds nothing and says nothing gives its place up.
        for (;;)
        {
            pollfd waiting { fd, POLLIN, 0 };
            const auto ready = ::poll (&waiting, 1, idleLimitMs);

            // Also true when the other side hung up; receiveCall() then finds the end of the
            // stream.
            if (ready > 0)
                return true;

            if (ready < 0 && errno == EINTR)
                continue;

            // A silent session that still holds something is given another idleLimitMs, again and
            // again.
            if (ready < 0 || simulator.holdsNothing (session))
                return false;
        }
    }

    void MachineServer::serveProgram (Connection& connection)
    {
        serveConnection (connection.fd);

        {
            const std::lock_guard guard (lock);
            connection.ended = true;
        }

        // The mark comes before the wake; the other way round, the loop could find nothing ended
        // and go back to a poll without a timeout.
        wake();
    }

    void MachineServer::serveConnection (int fd)
    {
        DriverSession session (true);
        // The loop below is left by break, so detach() at the end matches this.
        simulator.attach (session);

        std::vector<uint8_t> input;
        size_t outputSize = 64 * 1024;
        auto output = std::make_unique_for_overwrite<uint8_t[]> (outputSize);
        std::string text;

        for (;;)
        {
            protocol::Call call;
            int events[2] { -1, -1 };
            int numEvents = 0;

            // Resetting the count makes a second call harmless: no descriptor is closed twice.
            auto closeEvents = [&] { for (int i = 0; i < numEvents; ++i) ::close (events[i]); numEvents = 0; };

            if (! awaitCall (fd, session) || ! receiveCall (fd, call, events, numEvents))
                break;

            // The checks run in this order: the function number before its limit is looked up, and
            // the declared length before a byte is read. A getSampleRate call that declares 4
            // input bytes ends the connection, as its limit is 0.
            if (call.function >= protocol::numFunctions || call.inputLength > protocol::maximumInput ((protocol::Function) call.function)
                || ! receiveInput (fd, input, call.inputLength))
            {
                closeEvents();
                break;
            }

            // An execute call that offers to take 100 MB back is held to 80 MB, a driver call to 1
            // MB.
            const auto capacity = std::min (call.outputCapacity, protocol::maximumOutput ((protocol::Function) call.function));
            protocol::Reply reply;
            const void* replyBytes = nullptr;

            switch ((protocol::Function) call.function)
            {
                case protocol::Function::hello:
                    reply.values[0] = protocol::version;
                    reply.values[1] = (uint32_t) ::getpid();
                    break;

                case protocol::Function::execute:
                    reply.status = simulator.execute (std::string (input.begin(), input.end()), text) ? 0 : 1;
                    // A text longer than the capacity is cut to it.
                    reply.outputLength = (uint32_t) std::min<size_t> (text.size(), capacity);
                    replyBytes = text.data();
                    break;

                case protocol::Function::registerPnp:
                {
                    // The arguments say which of the descriptors that came is which: 1-based, 0 for none.
                    auto event = [&] (uint32_t which) { return which >= 1 && which <= (uint32_t) numEvents ? events[which - 1] : -1; };
                    reply.status = simulator.registerPnp (session, event (call.arguments[0]), event (call.arguments[1]));

                    for (int i = 0; i < numEvents; ++i)
                        if (events[i] != event (call.arguments[0]) && events[i] != event (call.arguments[1]))
                            ::close (events[i]);

                    // The descriptors named now belong to the registration, so closeEvents() must
                    // not close them.
                    numEvents = 0;
                    break;
                }

                default:
                    if (capacity > outputSize)
                    {
                        outputSize = capacity;
                        output = std::make_unique_for_overwrite<uint8_t[]> (outputSize);
                    }

                    reply = simulator.call (session, call, input, { output.get(), capacity });
                    // Keeps sendFrame() from reading past the part of the buffer the simulator was
                    // given.
                    reply.outputLength = std::min (reply.outputLength, capacity);
                    replyBytes = output.get();
                    break;
            }

            // Closes descriptors that came with a call that has no use for them.
            closeEvents();

            if (! MachineConnection::sendFrame (fd, &reply, sizeof (reply), replyBytes, reply.outputLength))
                break;

            // A firmware file passes through once; its size need not stay.
            if (input.capacity() > keptBufferSize)
                std::vector<uint8_t>().swap (input);

            if (outputSize > keptBufferSize)
            {
                outputSize = 64 * 1024;
                output = std::make_unique_for_overwrite<uint8_t[]> (outputSize);
            }
        }

        simulator.detach (session);
    }
}
