/*
 * Implements the socket class with Linux system calls around one atomic handle. Operations load
 * the handle when they need it, while giving it up goes through an atomic exchange, so one caller
 * alone gets to close it. connect makes the socket non-blocking for its timed wait and blocking
 * again on success. The connection steps throw on failure, whereas read and write report it in
 * their return value. A listening socket needs bindLoopback, listen and accept in that order, as
 * makeLoopbackPair shows.
 */
#include "device_server/renderer/comms/socket/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace Dolby::Comms_Connection
{
    namespace
    {
        std::string errorText (int error)
        {
            // This form of strerror_r returns the text's address, which may be a static string and
            // not the buffer. The returned pointer is therefore the one to use, and it is copied
            // into the string before the buffer goes away.
            char buffer[256] = {};
            return ::strerror_r (error, buffer, sizeof (buffer));
        }

        int fd (Socket::Handle h) noexcept    { return (int) h; }

        // Ignores noHandle, so callers can pass the result of an exchange without checking it.
        void closeHandle (Socket::Handle h) noexcept
        {
            if (h == Socket::noHandle)
                return;

            // Shut down first: a recv blocked on this handle in another thread returns at once.
            ::shutdown (fd (h), SHUT_RDWR);
            ::close (fd (h));
        }
    }

    Socket::Socket() noexcept : handle (noHandle) {}

    Socket::Socket (Handle adopted) noexcept : handle (adopted) {}

    Socket::Socket (int family, int type, int protocol) : handle (noHandle)
    {
        // Close-on-exec keeps the descriptor from leaking into programs this process starts.
        const auto created = ::socket (family, type | SOCK_CLOEXEC, protocol);

        if (created < 0)
        {
            // errno is copied before logging, because the calls made there may overwrite it.
            const auto error = errno;
            logger.warn ("Unsuccessful socket creation: ", errorText (error));
            throw CreateError();
        }

        handle = created;
    }

    Socket Socket::adopt (Handle h) noexcept    { return Socket (h); }
    Socket Socket::tcp()                        { return Socket (AF_INET, SOCK_STREAM, 0); }

    Socket::~Socket()
    {
        close();
    }

    // Only the handle moves. The logger is built anew by its member initializer, and the source is
    // left empty, so its destructor closes nothing.
    Socket::Socket (Socket&& other) noexcept : handle (other.handle.exchange (noHandle)) {}

    Socket& Socket::operator= (Socket&& other) noexcept
    {
        // The inner exchange empties the source, the outer one installs its handle and yields the
        // old one to close. With 5 here and 7 in the source, this ends with 7, the source with
        // noHandle, and 5 is closed.
        if (this != &other)
            closeHandle (handle.exchange (other.handle.exchange (noHandle)));

        return *this;
    }

    void Socket::close() noexcept
    {
        // If two threads close at once, one exchange yields the handle and the other yields
        // noHandle, which closes nothing.
        closeHandle (handle.exchange (noHandle));
    }

    Socket::Handle Socket::release() noexcept
    {
        // The caller now has to close the handle; this object is empty and its destructor does
        // nothing.
        return handle.exchange (noHandle);
    }

    void Socket::setBlocking (bool shouldBlock)
    {
        const auto h = handle.load();

        if (h == noHandle)
            return;

        // The current flags are read first so that only O_NONBLOCK changes and the others are
        // kept.
        const auto flags = ::fcntl (fd (h), F_GETFL, 0);

        if (flags < 0 || ::fcntl (fd (h), F_SETFL, shouldBlock ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) < 0)
        {
            const auto error = errno;
            logger.warn ("Unsuccessful socket fcntl: ", errorText (error));
            throw std::runtime_error ("could not set socket properties");
        }
    }

    void Socket::connect (const Dolby::Comms::Address& address, int timeoutMs)
    {
        addrinfo hints {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        // The port is passed as decimal text, so no service name lookup is needed.
        hints.ai_flags = AI_NUMERICSERV;

        addrinfo* results = nullptr;
        const auto resolved = ::getaddrinfo (address.host.c_str(), std::to_string (address.port).c_str(), &hints, &results);

        if (resolved != 0 || results == nullptr)
        {
            // EAI_SYSTEM means that the real reason is in errno; the other codes have their own
            // texts.
            auto reason = std::string (resolved == EAI_SYSTEM ? errorText (errno) : ::gai_strerror (resolved));
            logger.warn ("Unsuccessful getaddrinfo: ", reason.substr (0, 1024));
            throw GetAddrInfoError();
        }

        // Only the first result is tried. It is copied out so that the list can be freed before
        // connecting.
        sockaddr_in target {};
        std::memcpy (&target, results->ai_addr, std::min<std::size_t> (sizeof (target), results->ai_addrlen));
        ::freeaddrinfo (results);

        // A non-blocking connect returns at once, which leaves the waiting to poll and its time
        // limit.
        setBlocking (false);

        if (::connect (fd (handle.load()), reinterpret_cast<const sockaddr*> (&target), sizeof (target)) == 0)
        {
            setBlocking (true);
            return;
        }

        // EINPROGRESS is the normal answer of a non-blocking connect still under way; other errors
        // are final.
        if (errno != EINPROGRESS)
        {
            const auto error = errno;
            logger.warn ("Unsuccessful socket connect: Err code ", error);
            throw ConnectError();
        }

        // Writable means finished, not connected: a refused connect is writable too, SO_ERROR tells.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        // Stands if poll returns 0, so running out of time needs no branch of its own.
        int error = ETIMEDOUT;

        for (;;)
        {
            // Worked out afresh in each round, so a signal does not prolong the wait: interrupted
            // after 300 of 1000 ms, the next poll gets about 700. The clamp to 0 below matters
            // because poll takes a negative timeout as waiting without limit.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
            pollfd waiting { fd (handle.load()), POLLOUT, 0 };
            const auto ready = ::poll (&waiting, 1, (int) std::max<long long> (0, left));

            if (ready < 0 && errno == EINTR)
                continue;

            if (ready > 0)
            {
                socklen_t length = sizeof (error);

                // Replaces the ETIMEDOUT with the outcome of the connect, which is 0 when it
                // succeeded.
                if (::getsockopt (waiting.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
            else if (ready < 0)
            {
                error = errno;
            }

            break;
        }

        if (error == 0)
        {
            setBlocking (true);
            return;
        }

        logger.warn ("Unsuccessful socket select: Err code ", error);
        throw ConnectError();
    }

    long Socket::read (void* buffer, std::size_t size)
    {
        for (;;)
        {
            // Loaded again after each interruption, so a close by another thread in the meantime
            // ends the read with -1.
            const auto h = handle.load();

            if (h == noHandle)
                return -1;

            const auto received = ::recv (fd (h), buffer, size, 0);

            if (! (received < 0 && errno == EINTR))
                return (long) received;
        }
    }

    // Goes on until all bytes are handed to the system or a send fails. If 600 of 1000 bytes went
    // out before the failure, it returns 600 and not an error, so callers must compare the result
    // with size.
    long Socket::write (const void* data, std::size_t size)
    {
        const auto h = handle.load();

        if (h == noHandle)
            return -1;

        const auto* bytes = static_cast<const char*> (data);
        std::size_t sent = 0;

        while (sent < size)
        {
            const auto result = ::send (fd (h), bytes + sent, size - sent, MSG_NOSIGNAL);

            if (result < 0 && errno == EINTR)
                continue;

            if (result <= 0)
                return sent > 0 ? (long) sent : (long) result;

            sent += (std::size_t) result;
        }

        return (long) sent;
    }

    void Socket::setSendTimeout (int milliseconds)
    {
        timeval limit {};
        // Splits the time into whole seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
        // A value of 0 means no time limit to the system.
        limit.tv_sec = milliseconds / 1000;
        limit.tv_usec = (milliseconds % 1000) * 1000;
        ::setsockopt (fd (handle.load()), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof (limit));
    }

    void Socket::bindLoopback()
    {
        sockaddr_in local {};
        local.sin_family = AF_INET;
        // Port 0 lets the system choose; getLocalPort tells which one it took.
        local.sin_port = 0;
        local.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

        if (::bind (fd (handle.load()), reinterpret_cast<const sockaddr*> (&local), sizeof (local)) != 0)
            throw BindError();
    }

    int Socket::getLocalPort() const
    {
        sockaddr_in local {};
        socklen_t length = sizeof (local);

        if (::getsockname (fd (handle.load()), reinterpret_cast<sockaddr*> (&local), &length) != 0)
            return 0;

        // The system reports the port in network byte order.
        return ntohs (local.sin_port);
    }

    void Socket::listen (int backlog)
    {
        if (::listen (fd (handle.load()), backlog) != 0)
        {
            const auto error = errno;
            logger.warn ("Unsuccessful socket listen: ", errorText (error));
            throw ListenError();
        }
    }

    Socket Socket::accept()
    {
        for (;;)
        {
            // The accepted descriptor does not take close-on-exec from the listener, so it is
            // asked for here too.
            const auto accepted = ::accept4 (fd (handle.load()), nullptr, nullptr, SOCK_CLOEXEC);

            if (accepted >= 0)
                return Socket ((Handle) accepted);

            if (errno == EINTR)
                continue;

            const auto error = errno;
            logger.warn ("Unsuccessful socket accept: ", errorText (error));
            throw AcceptError();
        }
    }

    void Socket::connectToListener (const Socket& listener)
    {
        // Asks the listener for its address, since its port is known only after binding.
        sockaddr_in address {};
        socklen_t length = sizeof (address);

        if (::getsockname (fd (listener.handle.load()), reinterpret_cast<sockaddr*> (&address), &length) != 0)
        {
            const auto error = errno;
            logger.warn ("Unsuccessful getsockname: ", errorText (error));
            throw std::runtime_error ("getsockname failed");
        }

        for (;;)
        {
            if (::connect (fd (handle.load()), reinterpret_cast<const sockaddr*> (&address), length) == 0)
                return;

            if (errno == EINTR)
                continue;

            const auto error = errno;
            logger.warn ("Unsuccessful socket Connect: ", errorText (error));
            throw ConnectError();
        }
    }

    // One thread can do both ends, because the system completes the connection into the listener's
    // backlog before accept is called. The listener closes on return; the two connected sockets do
    // not depend on it.
    std::pair<Socket, Socket> Socket::makeLoopbackPair()
    {
        auto listener = tcp();
        listener.bindLoopback();
        listener.listen (1);

        auto first = tcp();
        first.connectToListener (listener);
        auto second = listener.accept();
        return { std::move (first), std::move (second) };
    }
}
