#include "platform/StandardErrorRedirection.h"

#include "platform/NotificationEvent.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace tavra::platform
{
    namespace
    {
        std::atomic<int> previousDescriptor { -1 };
    }

    struct StandardErrorRedirection::Impl
    {
        LineCallback onLine;
        int savedDescriptor = -1, readEnd = -1;
        int outerPrevious = -1; // of a redirection this one is inside
        std::atomic<bool> stopping { false };
        NotificationEvent wake;
        std::thread reader;
        std::string pending;

        void deliver (bool all)
        {
            for (;;)
            {
                const auto newline = pending.find ('\n');

                if (newline == std::string::npos && pending.size() < maximumLineBytes && ! (all && ! pending.empty()))
                    return;

                const auto size = newline != std::string::npos ? juce::jmin (newline, maximumLineBytes)
                                                               : juce::jmin (pending.size(), maximumLineBytes);
                const auto line = juce::String::fromUTF8 (pending.data(), (int) size);
                pending.erase (0, newline != std::string::npos && newline == size ? size + 1 : size);
                onLine (line.trimCharactersAtEnd ("\r"));
            }
        }

        /** Reads what is there; false at the end of the stream or an error. */
        bool readAvailable()
        {
            char buffer[16384];

            for (;;)
            {
                const auto n = ::read (readEnd, buffer, sizeof (buffer));

                if (n > 0)
                {
                    pending.append (buffer, (size_t) n);
                    deliver (false);
                    continue;
                }

                if (n < 0 && errno == EINTR)
                    continue;

                return n < 0 && errno == EAGAIN;
            }
        }

        void run()
        {
            ::pthread_setname_np (::pthread_self(), "Standard error");

            while (! stopping)
            {
                NotificationEvent::Watched pipe { readEnd };
                const auto result = wake.waitFor ({ &pipe, 1 });

                if (result == NotificationEvent::WaitResult::failed || (pipe.ready && ! readAvailable()))
                    break;
            }

            // What was written before the redirection ended is still handed over.
            readAvailable();
            deliver (true);
        }
    };

    StandardErrorRedirection::StandardErrorRedirection (LineCallback onLine)
        : impl (std::make_unique<Impl>())
    {
        impl->onLine = std::move (onLine);
        std::fflush (stderr);

        int ends[2];

        if (impl->onLine == nullptr || ::pipe2 (ends, O_CLOEXEC) != 0)
            return;

        impl->savedDescriptor = ::fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 0);

        if (impl->savedDescriptor < 0 || ::dup2 (ends[1], STDERR_FILENO) < 0)
        {
            if (impl->savedDescriptor >= 0)
                ::close (impl->savedDescriptor);

            impl->savedDescriptor = -1;
            ::close (ends[0]);
            ::close (ends[1]);
            return;
        }

        ::close (ends[1]);
        impl->readEnd = ends[0];
        ::fcntl (impl->readEnd, F_SETFL, ::fcntl (impl->readEnd, F_GETFL) | O_NONBLOCK);
        impl->outerPrevious = previousDescriptor.exchange (impl->savedDescriptor);

        // Inside another redirection, programs started still get the standard error from before both.
        if (impl->outerPrevious >= 0)
            previousDescriptor = impl->outerPrevious;

        impl->reader = std::thread ([i = impl.get()] { i->run(); });
    }

    StandardErrorRedirection::~StandardErrorRedirection()
    {
        if (! isActive())
            return;

        std::fflush (stderr);
        ::dup2 (impl->savedDescriptor, STDERR_FILENO);
        previousDescriptor = impl->outerPrevious;

        impl->stopping = true;
        impl->wake.signal();
        impl->reader.join();

        ::close (impl->readEnd);
        ::close (impl->savedDescriptor);
    }

    bool StandardErrorRedirection::isActive() const noexcept
    {
        return impl->savedDescriptor >= 0;
    }

    int StandardErrorRedirection::getPreviousDescriptor() noexcept
    {
        return previousDescriptor;
    }
}
