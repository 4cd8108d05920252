#include "platform/SingleInstance.h"

#include "platform/NotificationEvent.h"
#include "platform/PlatformFolders.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavra::platform
{
    namespace
    {
        bool makeAddress (const juce::File& file, sockaddr_un& address)
        {
            const auto path = file.getFullPathName().toStdString();
            std::memset (&address, 0, sizeof (address));
            address.sun_family = AF_UNIX;

            if (path.size() >= sizeof (address.sun_path))
                return false;

            std::memcpy (address.sun_path, path.c_str(), path.size());
            return true;
        }

        bool writeAll (int fd, const void* data, size_t size)
        {
            auto* bytes = static_cast<const char*> (data);

            while (size > 0)
            {
                const auto n = ::send (fd, bytes, size, MSG_NOSIGNAL);

                if (n < 0 && errno == EINTR)
                    continue;

                if (n <= 0)
                    return false;

                bytes += n;
                size -= (size_t) n;
            }

            return true;
        }

        bool readAll (int fd, void* data, size_t size)
        {
            auto* bytes = static_cast<char*> (data);

            while (size > 0)
            {
                const auto n = ::recv (fd, bytes, size, 0);

                if (n < 0 && errno == EINTR)
                    continue;

                if (n <= 0)
                    return false;

                bytes += n;
                size -= (size_t) n;
            }

            return true;
        }
    }

    struct SingleInstance::Impl
    {
        juce::File lockFile, runtimeLockFile, socketFile;
        juce::String folderProblem;
        int lockFd = -1, runtimeLockFd = -1, listenFd = -1;
        std::atomic<bool> stopping { false };
        NotificationEvent wake; // ends the listener's wait when the instance goes
        std::thread listener;
        CommandLineCallback callback;
        std::shared_ptr<bool> alive = std::make_shared<bool> (true);

        ~Impl()
        {
            *alive = false;
            stopping = true;
            wake.signal();

            if (listener.joinable())
                listener.join();

            if (listenFd >= 0)
            {
                ::close (listenFd);
                ::unlink (socketFile.getFullPathName().toRawUTF8());
            }

            if (lockFd >= 0)
                ::close (lockFd);

            if (runtimeLockFd >= 0)
                ::close (runtimeLockFd);
        }

        bool listen()
        {
            sockaddr_un address;

            if (! makeAddress (socketFile, address))
                return false;

            // We hold the lock: a socket file left there belongs to an instance that is gone.
            ::unlink (address.sun_path);
            listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

            if (listenFd < 0)
                return false;

            const auto oldMask = ::umask (0077);
            const auto bound = ::bind (listenFd, (sockaddr*) &address, sizeof (address)) == 0;
            ::umask (oldMask);

            if (! bound || ::listen (listenFd, 8) != 0)
            {
                ::close (listenFd);
                listenFd = -1;
                return false;
            }

            return true;
        }

        /** The socket the instance holding the lock wrote into it; empty until it has. */
        static juce::File readInstanceSocket (const juce::File& lock)
        {
            const auto fd = ::open (lock.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);

            if (fd < 0)
                return {};

            char path[sizeof (sockaddr_un::sun_path)] {};
            const auto n = ::read (fd, path, sizeof (path) - 1);
            ::close (fd);

            const auto text = n > 0 ? juce::String::fromUTF8 (path, (int) n) : juce::String();
            return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
        }

        /** Opens the lock file and takes it; -1 when another process holds it (heldElsewhere) or it
            cannot be used (why in `problem`): a link, not a plain file, another user's, or not to be opened.
        */
        static int takeLock (const juce::File& lock, bool& heldElsewhere, juce::String& problem)
        {
            heldElsewhere = false;
            const auto path = lock.getFullPathName();
            auto fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);

            if (fd < 0)
            {
                // A link (a dotfile manager makes them) would let two instances run, each with a lock of its own.
                problem = "the lock file " + path + (errno == ELOOP ? juce::String (" is a link: remove it")
                                                                    : ": " + juce::String (std::strerror (errno)));
                return -1;
            }

            struct stat info {};

            if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::getuid())
            {
                ::close (fd);
                problem = "the lock file " + path + " is not a plain file of this user's: remove it";
                return -1;
            }

            heldElsewhere = ::flock (fd, LOCK_EX | LOCK_NB) != 0;

            if (heldElsewhere)
            {
                ::close (fd);
                fd = -1;
            }

            return fd;
        }

        /** Writes the socket's path into the locks held, for later starts with another runtime folder. */
        void publishSocket()
        {
            const auto path = socketFile.getFullPathName().toStdString();

            for (const auto fd : { lockFd, runtimeLockFd })
                if (fd >= 0)
                    [[maybe_unused]] const auto written = ::ftruncate (fd, 0) == 0
                                                       && ::pwrite (fd, path.data(), path.size(), 0) == (ssize_t) path.size();
        }

        /** Sends to the socket the held lock names (the runtime folder's lock names the one of its folder). */
        bool send (const juce::File& heldLock, const juce::String& commandLine)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) connectRetryMs;

            for (;;)
            {
                // The instance may hold the lock but not have written its socket, or not listen yet.
                const auto named = readInstanceSocket (heldLock);
                const auto target = named != juce::File() || heldLock != runtimeLockFile ? named : socketFile;
                sockaddr_un address;

                if (target != juce::File() && makeAddress (target, address))
                {
                    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

                    if (fd < 0)
                        return false;

                    ucred peer {};
                    socklen_t length = sizeof (peer);

                    // Only this user's instance hears the command line.
                    if (::connect (fd, (sockaddr*) &address, sizeof (address)) == 0
                         && ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid())
                    {
                        const auto text = commandLine.toStdString().substr (0, (size_t) maximumMessageSize);
                        const auto size = (uint32_t) text.size();
                        const auto sent = writeAll (fd, &size, sizeof (size)) && writeAll (fd, text.data(), text.size());
                        ::close (fd);
                        return sent;
                    }

                    ::close (fd);
                }

                if (juce::Time::getMillisecondCounter() > deadline)
                    return false;

                juce::Thread::sleep (50);
            }
        }

        void run()
        {
            ::pthread_setname_np (::pthread_self(), "Single instance");

            while (! stopping)
            {
                // Sleeps until a later start connects or this instance goes.
                NotificationEvent::Watched connection { listenFd };

                if (wake.waitFor ({ &connection, 1 }) != NotificationEvent::WaitResult::descriptorReady)
                    continue;

                const int fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);

                if (fd < 0)
                    continue;

                receive (fd);
                ::close (fd);
            }
        }

        void receive (int fd)
        {
            ucred peer {};
            socklen_t length = sizeof (peer);

            if (::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid())
                return;

            // A sender that stalls must not hold the next one up for long.
            timeval timeout { 1, 0 };
            ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));

            uint32_t size = 0;

            if (! readAll (fd, &size, sizeof (size)) || size > (uint32_t) maximumMessageSize)
                return;

            std::string text (size, '\0');

            if (! readAll (fd, text.data(), size))
                return;

            auto commandLine = juce::String::fromUTF8 (text.data(), (int) text.size());

            juce::MessageManager::callAsync ([weak = std::weak_ptr<bool> (alive), this, commandLine]
            {
                if (auto a = weak.lock(); a != nullptr && *a && callback != nullptr)
                    callback (commandLine);
            });
        }
    };

    SingleInstance::SingleInstance (const juce::String& programName, const juce::File& folder, const juce::File& lockFolder)
        : impl (std::make_unique<Impl>())
    {
        // Another user's folder would hear this user's command lines, or answer in place of the instance.
        const auto base = folder == juce::File() ? getUserTemporaryFolder (&impl->folderProblem) : folder;

        if (impl->folderProblem.isNotEmpty())
            return;

        const auto lockBase = lockFolder != juce::File() ? lockFolder
                            : folder != juce::File() ? folder
                                                     : getUserInstanceLockFolder (&impl->folderProblem);

        if (impl->folderProblem.isNotEmpty())
            return;

        // Named after the program alone: a lock named after the machine too would let a start after a
        // change of the host name run beside the instance.
        const auto name = juce::File::createLegalFileName (programName);
        impl->lockFile = lockBase.getChildFile (name + ".lock");
        impl->runtimeLockFile = base.getChildFile (name + ".lock");
        impl->socketFile = base.getChildFile (name + ".sock");
    }

    SingleInstance::~SingleInstance() = default;

    juce::File SingleInstance::getSocketFile() const
    {
        return impl->socketFile;
    }

    juce::File SingleInstance::getLockFile() const
    {
        return impl->lockFile;
    }

    juce::String SingleInstance::getProblem() const
    {
        return impl->folderProblem;
    }

    SingleInstance::Outcome SingleInstance::claim (const juce::String& commandLine)
    {
        if (impl->folderProblem.isNotEmpty())
            return Outcome::folderRefused;

        // The user's lock, then the runtime folder's: an instance holds both, so a start that shares either
        // folder with it finds it. Taken in this order, two starts at once never both hand over.
        if (impl->lockFd < 0 && impl->runtimeLockFd < 0)
        {
            bool held = false;
            impl->lockFd = Impl::takeLock (impl->lockFile, held, impl->folderProblem);

            if (held)
                return impl->send (impl->lockFile, commandLine) ? Outcome::handedOver : Outcome::failed;

            if (impl->folderProblem.isNotEmpty())
                return Outcome::folderRefused;

            if (impl->runtimeLockFile != impl->lockFile)
            {
                impl->runtimeLockFd = Impl::takeLock (impl->runtimeLockFile, held, impl->folderProblem);

                if (impl->folderProblem.isNotEmpty())
                {
                    ::close (std::exchange (impl->lockFd, -1));
                    return Outcome::folderRefused;
                }

                if (held)
                {
                    if (impl->lockFd >= 0)
                        ::close (impl->lockFd);

                    impl->lockFd = -1;
                    return impl->send (impl->runtimeLockFile, commandLine) ? Outcome::handedOver : Outcome::failed;
                }
            }
        }

        // Without a socket this instance still runs, alone and unreachable.
        if ((impl->lockFd >= 0 || impl->runtimeLockFd >= 0) && impl->listenFd < 0 && impl->listen())
            impl->publishSocket();

        return Outcome::becameInstance;
    }

    void SingleInstance::serve (CommandLineCallback callback)
    {
        if (impl->listenFd < 0 || impl->listener.joinable())
            return;

        impl->callback = std::move (callback);
        impl->listener = std::thread ([i = impl.get()] { i->run(); });
    }
}
