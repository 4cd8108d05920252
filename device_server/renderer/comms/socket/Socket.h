#pragma once

#include "device_server/renderer/comms/logging/Logger.h"
#include "device_server/renderer/comms/socket/Address.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

namespace Dolby::Comms_Connection
{
    /** One native socket handle: a timed connect, raw reads and writes, and the loopback pair that
        wakes a waiting loop. Failures are written as warnings to the "connection_socket" logger and
        thrown as the nested exception types.

        Used by one thread at a time, except that another thread may close it (close(), destruction
        or moving an empty socket in) while its owner is blocked in read(): the read then ends and the
        handle is closed exactly once.
    */
    class Socket
    {
    public:
        using Handle = std::int64_t;
        static constexpr Handle noHandle = -1;

#define DOLBY_SOCKET_ERROR(Name) \
        struct Name : std::exception { const char* what() const noexcept override { return #Name; } };
        DOLBY_SOCKET_ERROR (CreateError)
        DOLBY_SOCKET_ERROR (ConnectError)
        DOLBY_SOCKET_ERROR (AcceptError)
        DOLBY_SOCKET_ERROR (BindError)
        DOLBY_SOCKET_ERROR (ListenError)
        DOLBY_SOCKET_ERROR (GetAddrInfoError)
#undef DOLBY_SOCKET_ERROR

        /** Empty: no handle. */
        Socket() noexcept;

        /** A new native socket (the renderer link asks for IPv4, stream, protocol 0). */
        Socket (int family, int type, int protocol);

        /** Takes over a handle opened elsewhere. */
        static Socket adopt (Handle handle) noexcept;

        /** A new IPv4 stream socket. */
        static Socket tcp();

        ~Socket();

        Socket (Socket&& other) noexcept;
        Socket& operator= (Socket&& other) noexcept;

        /** Connects to the host and port within the time limit; blocking afterwards. Throws
            GetAddrInfoError when the host does not resolve and ConnectError when the connection is
            refused or not made in time (a failed socket is left non-blocking; discard it).
        */
        void connect (const Dolby::Comms::Address& address, int timeoutMs);

        /** Bytes received, 0 when the peer closed, negative on error (also once closed by another thread). */
        long read (void* buffer, std::size_t size);

        /** Bytes sent, or negative on error; a closed peer never raises SIGPIPE. */
        long write (const void* data, std::size_t size);

        /** Hands the handle over without closing it. */
        Handle release() noexcept;

        bool isValid() const noexcept           { return handle.load() != noHandle; }
        Handle getHandle() const noexcept       { return handle.load(); }

        /** Shuts the connection down (waking a read blocked on another thread) and closes the handle. */
        void close() noexcept;

        void setBlocking (bool shouldBlock);

        /** Makes a write that cannot go on within the time fail instead of blocking for good (a peer
            that stops reading must not hold the writer).
        */
        void setSendTimeout (int milliseconds);

        /** Binds to 127.0.0.1 on any free port; throws BindError. */
        void bindLoopback();

        /** The port this socket is bound to, or 0. */
        int getLocalPort() const;

        void listen (int backlog);
        Socket accept();

        /** Connects to a listening socket's own address. */
        void connectToListener (const Socket& listener);

        /** Two connected sockets: one byte written to the second is readable from the first. */
        static std::pair<Socket, Socket> makeLoopbackPair();

    private:
        explicit Socket (Handle adopted) noexcept;

        std::atomic<Handle> handle;
        Dolby::Comms_Logging::Logger logger { "connection_socket" };
    };
}
