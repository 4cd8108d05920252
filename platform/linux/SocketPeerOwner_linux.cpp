/*
 * Answers who is at the other end of a TCP connection on this machine, and who listens on a
 * loopback port. Both questions go first to the kernel's sock_diag interface, and to the text
 * tables in /proc/net only when that gives no answer; a definite no from the kernel ends the
 * search. The user found for a connection is then compared with this process's effective user. The
 * inode found for a listener can be handed to doesProcessHoldSocket, which looks for it among a
 * process's open descriptors. Nothing is kept between calls, so an answer describes only the
 * moment it was read.
 */
#include "platform/SocketPeerOwner.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <pwd.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace tavra::platform
{
    namespace
    {
        struct FoundSocket
        {
            // The default 0 is also root's id, so this means something only after Answer::found or
            // in an optional that holds a value.
            unsigned int userId = 0;
            unsigned long inode = 0;
        };

        // Sockets without an owner: a TIME_WAIT entry reports uid 0, which is no user's answer.
        bool hasOwner (int tcpState)
        {
            return tcpState != TCP_TIME_WAIT && tcpState != TCP_SYN_RECV && tcpState != TCP_CLOSE;
        }

        //==============================================================================
        enum class Answer { found, notFound, unanswered };

        /** One exact sock_diag question: the IPv4 TCP socket whose local end is (source, sourcePort) and
            remote end (destination, destinationPort), all in network order. The kernel finds it as it
            would deliver a packet to it, so with no connected socket of those ends the listener of the
            local end answers.
        */
        Answer askSocketDiagnostics (in_addr_t source, in_port_t sourcePort, in_addr_t destination, in_port_t destinationPort,
                                     bool wantListener, FoundSocket& found)
        {
            const auto fd = ::socket (AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);

            if (fd < 0)
                return Answer::unanswered;

            // Closes the descriptor on every return below.
            struct Closer { int fd; ~Closer() { ::close (fd); } } closer { fd };

            // The kernel answers at once; the limit only keeps a broken interface from holding the caller.
            const timeval limit { 1, 0 };
            ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof (limit));

            struct
            {
                nlmsghdr header;
                inet_diag_req_v2 request;
            } message {};

            message.header.nlmsg_len = sizeof (message);
            message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
            // Without NLM_F_DUMP this asks for one exact socket, not a listing of all that match.
            message.header.nlmsg_flags = NLM_F_REQUEST;
            message.request.sdiag_family = AF_INET;
            message.request.sdiag_protocol = IPPROTO_TCP;
            // Lets every state through, because the state is judged on the reply, where a listener
            // can be told from a connection.
            message.request.idiag_states = ~0u;
            message.request.id.idiag_sport = sourcePort;
            message.request.id.idiag_dport = destinationPort;
            message.request.id.idiag_src[0] = source;
            message.request.id.idiag_dst[0] = destination;
            // No earlier reply supplied a cookie, so the kernel is told not to compare one.
            message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
            message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

            sockaddr_nl kernel {};
            kernel.nl_family = AF_NETLINK;

            if (::sendto (fd, &message, sizeof (message), 0, reinterpret_cast<sockaddr*> (&kernel), sizeof (kernel)) != (ssize_t) sizeof (message))
                return Answer::unanswered;

            alignas (nlmsghdr) char buffer[4096];
            ssize_t received = -1;

            // Only an interrupting signal repeats the wait; running into the time limit leaves the
            // loop and counts as unanswered.
            do
                received = ::recv (fd, buffer, sizeof (buffer), 0);
            while (received < 0 && errno == EINTR);

            if (received <= 0)
                return Answer::unanswered;

            auto remaining = (unsigned int) received;

            for (auto* header = reinterpret_cast<nlmsghdr*> (buffer); NLMSG_OK (header, remaining); header = NLMSG_NEXT (header, remaining))
            {
                if (header->nlmsg_type == NLMSG_ERROR)
                {
                    const auto* error = static_cast<const nlmsgerr*> (NLMSG_DATA (header));
                    // ENOENT is the kernel's definite word that there is no such socket. Any other
                    // error says nothing about the socket, so the caller goes on to the tables.
                    // The length is checked first, so that the error field is not read past the
                    // end of a short message.
                    return header->nlmsg_len >= NLMSG_LENGTH (sizeof (nlmsgerr)) && error->error == -ENOENT ? Answer::notFound
                                                                                                          : Answer::unanswered;
                }

                // A message too short for inet_diag_msg must be skipped before the cast below
                // reads its fields.
                if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH (sizeof (inet_diag_msg)))
                    continue;

                const auto* socket = static_cast<const inet_diag_msg*> (NLMSG_DATA (header));
                const bool isListener = socket->idiag_state == TCP_LISTEN;

                // The fall-back to a listener answers another question than the one asked.
                if (isListener != wantListener || ! hasOwner (socket->idiag_state) || socket->id.idiag_sport != sourcePort)
                    return Answer::notFound;

                found = { socket->idiag_uid, (unsigned long) socket->idiag_inode };
                return Answer::found;
            }

            return Answer::unanswered;
        }

        //==============================================================================
        // An endpoint as the kernel's TCP tables print it: the address as the 32-bit words it is
        // stored in, each "%08X", then ":%04X" and the port.
        std::string formatEndpoint (in_addr_t address, in_port_t port, bool asIpv6)
        {
            char text[64] = {};

            if (asIpv6) // as an IPv4-mapped address (::ffff:a.b.c.d)
                std::snprintf (text, sizeof (text), "0000000000000000%08X%08X:%04X",
                               (unsigned) htonl (0xffff), (unsigned) address, (unsigned) ntohs (port));
            else
                std::snprintf (text, sizeof (text), "%08X:%04X", (unsigned) address, (unsigned) ntohs (port));

            return text;
        }

        /** The first socket of a table whose local end is one of `locals` and, unless `remote` is
            empty, whose remote end is `remote`, in the state wanted.
        */
        std::optional<FoundSocket> scanTable (const char* table, std::initializer_list<std::string> locals,
                                              const std::string& remote, bool wantListener)
        {
            // A table that cannot be opened yields no lines and so ends as nullopt, like one
            // without a match.
            std::ifstream in (table);
            std::string line;
            std::getline (in, line); // the heading

            while (std::getline (in, line))
            {
                // The width 63 in the format below leaves room for the closing null. Skipped
                // fields are not counted by sscanf, so a complete row gives exactly 5.
                char localText[64] = {}, remoteText[64] = {};
                unsigned int state = 0;
                unsigned long uid = 0, inode = 0;

                // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
                if (std::sscanf (line.c_str(), " %*s %63s %63s %x %*s %*s %*s %lu %*s %lu", localText, remoteText, &state, &uid, &inode) != 5)
                    continue;

                // The state column is hexadecimal: 0A is read as 10, which is TCP_LISTEN.
                if (((int) state == TCP_LISTEN) != wantListener || ! hasOwner ((int) state))
                    continue;

                // Endpoints are compared as text, so formatEndpoint must keep the table's upper
                // case and zero padding.
                if (! remote.empty() && remote != remoteText)
                    continue;

                for (const auto& local : locals)
                    if (local == localText)
                        return FoundSocket { (unsigned int) uid, inode };
            }

            return std::nullopt;
        }

        std::optional<FoundSocket> findPeerSocket (const sockaddr_in& own, const sockaddr_in& peer)
        {
            FoundSocket found;

            // The peer's socket is the one whose local end is our peer and whose remote end is us.
            switch (askSocketDiagnostics (peer.sin_addr.s_addr, peer.sin_port, own.sin_addr.s_addr, own.sin_port, false, found))
            {
                case Answer::found:         return found;
                case Answer::notFound:      return std::nullopt;
                // Only this case reaches the tables below.
                case Answer::unanswered:    break;
            }

            // An IPv4 connection may have an IPv6 socket (with mapped addresses) at the other end.
            if (auto v4 = scanTable ("/proc/net/tcp", { formatEndpoint (peer.sin_addr.s_addr, peer.sin_port, false) },
                                     formatEndpoint (own.sin_addr.s_addr, own.sin_port, false), false))
                return v4;

            return scanTable ("/proc/net/tcp6", { formatEndpoint (peer.sin_addr.s_addr, peer.sin_port, true) },
                              formatEndpoint (own.sin_addr.s_addr, own.sin_port, true), false);
        }
    }

    unsigned int getThisUserId()
    {
        // The effective id, not the real one, is what peers and process folders are compared with.
        return (unsigned int) ::geteuid();
    }

    int getThisProcessId()
    {
        return (int) ::getpid();
    }

    std::optional<unsigned int> findSocketPeerUserId (const juce::StreamingSocket& socket)
    {
        const auto handle = socket.getRawSocketHandle();
        sockaddr_in own {}, peer {};
        socklen_t ownLength = sizeof (own), peerLength = sizeof (peer);

        // An IPv6 address does not fit in sockaddr_in and is cut short, but its family field still
        // arrives, so the last check turns it away.
        if (handle < 0
             || ::getsockname (handle, reinterpret_cast<sockaddr*> (&own), &ownLength) != 0
             || ::getpeername (handle, reinterpret_cast<sockaddr*> (&peer), &peerLength) != 0
             || own.sin_family != AF_INET || peer.sin_family != AF_INET)
            return std::nullopt;

        if (const auto found = findPeerSocket (own, peer))
            return found->userId;

        return std::nullopt;
    }

    SocketPeerOwner getSocketPeerOwner (const juce::StreamingSocket& socket)
    {
        const auto owner = findSocketPeerUserId (socket);

        // Kept apart from otherUser, so that a failed lookup is not taken for a different user's
        // socket.
        if (! owner.has_value())
            return SocketPeerOwner::unknown;

        return *owner == getThisUserId() ? SocketPeerOwner::thisUser : SocketPeerOwner::otherUser;
    }

    juce::String getUserName (unsigned int userId)
    {
        passwd entry {}, *found = nullptr;
        char buffer[4096];

        // A missing entry also returns 0, with found left null, so both are checked. The name lies
        // in the local buffer and has to be copied before returning.
        if (::getpwuid_r ((uid_t) userId, &entry, buffer, sizeof (buffer), &found) == 0 && found != nullptr && entry.pw_name != nullptr)
            return juce::String::fromUTF8 (entry.pw_name);

        // With no name to be had, including when the entry does not fit the buffer, the number
        // itself is the name, such as 1000.
        return juce::String (userId);
    }

    std::optional<LoopbackListener> findLoopbackListener (int port)
    {
        // Checked before the cast to 16 bits, which would turn 65536 into port 0.
        if (port <= 0 || port > 65535)
            return std::nullopt;

        const auto loopback = htonl (INADDR_LOOPBACK);
        const auto wanted = htons ((in_port_t) port);
        FoundSocket found;

        // A remote end no connection has: the kernel falls back to the listener of the port.
        switch (askSocketDiagnostics (loopback, wanted, htonl (INADDR_ANY), 0, true, found))
        {
            case Answer::found:         return LoopbackListener { found.userId, found.inode };
            case Answer::notFound:      return std::nullopt;
            case Answer::unanswered:    break;
        }

        char portText[8] = {};
        // The port is still in host order here, so 8080 gives :1F90 without a conversion.
        std::snprintf (portText, sizeof (portText), ":%04X", (unsigned) port);
        const std::string suffix (portText);

        auto result = scanTable ("/proc/net/tcp", { formatEndpoint (loopback, wanted, false), "00000000" + suffix }, {}, true);

        // The same two choices for an IPv6 socket: the mapped loopback address, or the wildcard
        // written as 32 zeros.
        if (! result.has_value())
            result = scanTable ("/proc/net/tcp6", { formatEndpoint (loopback, wanted, true), std::string (32, '0') + suffix }, {}, true);

        if (! result.has_value())
            return std::nullopt;

        return LoopbackListener { result->userId, result->inode };
    }

    bool doesProcessHoldSocket (int processId, unsigned long socketInode)
    {
        // Inode 0 is FoundSocket's unset value and identifies no socket.
        if (processId <= 0 || socketInode == 0)
            return false;

        const auto folder = "/proc/" + std::to_string (processId);
        struct stat info {};

        // Another user's process is answered with false before its descriptors are looked at; so
        // is one that has already ended.
        if (::stat (folder.c_str(), &info) != 0 || info.st_uid != getThisUserId())
            return false;

        auto* files = ::opendir ((folder + "/fd").c_str());

        // A folder that may not be read gives the same false as a process without the socket.
        if (files == nullptr)
            return false;

        // This is how the link of a socket descriptor reads, for example socket:[12345].
        const auto wanted = "socket:[" + std::to_string (socketInode) + "]";
        bool held = false;

        while (auto* entry = ::readdir (files))
        {
            char target[64] = {};
            // readlinkat adds no closing null, so the returned length sets the end of the text. A
            // target longer than 63 characters is cut, but wanted has at most 29, so a cut one
            // cannot match. The entries . and .. are not links and fail here.
            const auto length = ::readlinkat (::dirfd (files), entry->d_name, target, sizeof (target) - 1);

            if (length > 0 && wanted == std::string (target, (size_t) length))
            {
                held = true;
                break;
            }
        }

        ::closedir (files);
        return held;
    }
}
