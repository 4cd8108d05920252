#include "platform/StandardErrorRedirection.h"

#include "platform/NotificationEvent.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace tavra::platform
{
    namespace
    {
        std::atomic<int> previousDescriptor { -1 };
        std::atomic<juce::int64> numBytesDropped { 0 };

        /** A pipe whose writing end never waits: a full pipe drops what is written instead. */
        bool makePipe (int ends[2])
        {
            if (::pipe2 (ends, O_CLOEXEC) != 0)
                return false;

            for (const auto end : { ends[0], ends[1] })
                ::fcntl (end, F_SETFL, ::fcntl (end, F_GETFL) | O_NONBLOCK);

            return true;
        }
    }

    struct StandardErrorRedirection::Impl
    {
        LineCallback onLine;
        int savedDescriptor = -1, readEnd = -1;
        int writeEnd = -1; // kept, so that the reader never meets the end of the stream while the redirection lives
        int outerPrevious = -1; // of a redirection this one is inside
        std::atomic<bool> stopping { false };
        NotificationEvent wake;
        std::thread reader;
        std::string pending;
        juce::int64 bytesToldDropped = 0;
        int librariesDropped = 0; // stdio writes that failed since the last report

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

        /** After the pipe was read empty: what was dropped since the last time, as a line of its own. */
        void tellWhatWasDropped()
        {
            // The flag of stdio's stream stays set after a failed write until it is cleared.
            if (std::ferror (stderr) != 0)
            {
                std::clearerr (stderr);
                ++librariesDropped;
            }

            const auto dropped = numBytesDropped.load();

            if (dropped == bytesToldDropped && librariesDropped == 0)
                return;

            juce::String line ("Standard error: its reader was behind and ");

            if (dropped > bytesToldDropped)
                line << juce::String (dropped - bytesToldDropped) << " bytes were dropped";

            if (librariesDropped > 0)
                line << (dropped > bytesToldDropped ? ", and " : "") << "a library's writes were dropped";

            bytesToldDropped = dropped;
            librariesDropped = 0;
            onLine (line);
        }

        /** Hands lines over until the pipe fails (true) or the redirection ends (false). */
        bool readUntilPipeFails()
        {
            while (! stopping)
            {
                NotificationEvent::Watched pipe { readEnd };
                const auto result = wake.waitFor ({ &pipe, 1 });

                if (result == NotificationEvent::WaitResult::failed || (pipe.ready && ! readAvailable()))
                    return true;

                if (pipe.ready)
                    tellWhatWasDropped();
            }

            return false;
        }

        /** A new pipe in place of one that failed, standard error with it. */
        void replacePipe()
        {
            int ends[2];

            if (! makePipe (ends))
                return;

            if (::dup2 (ends[1], STDERR_FILENO) < 0)
            {
                ::close (ends[0]);
                ::close (ends[1]);
                return;
            }

            ::close (std::exchange (readEnd, ends[0]));
            ::close (std::exchange (writeEnd, ends[1]));
        }

        void run()
        {
            ::pthread_setname_np (::pthread_self(), "Standard error");

            // A reader that ends for any reason but the end of the redirection starts again: a stopped one
            // would leave every later line in the pipe until it fills.
            while (! stopping)
            {
                try
                {
                    if (readUntilPipeFails() && ! stopping)
                        replacePipe();
                }
                catch (...)
                {
                    // The callback's own failure costs the line it was given, no more.
                }
            }

            // What was written before the redirection ended is still handed over.
            try
            {
                readAvailable();
                deliver (true);
            }
            catch (...)
            {
            }
        }
    };

    StandardErrorRedirection::StandardErrorRedirection (LineCallback onLine)
        : impl (std::make_unique<Impl>())
    {
        impl->onLine = std::move (onLine);
        std::fflush (stderr);

        int ends[2];

        if (impl->onLine == nullptr || ! makePipe (ends))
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

        impl->writeEnd = ends[1];
        impl->readEnd = ends[0];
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
        ::close (impl->writeEnd);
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

    bool StandardErrorRedirection::write (const void* data, size_t numBytes) noexcept
    {
        auto* bytes = static_cast<const char*> (data);

        while (numBytes > 0)
        {
            const auto n = ::write (STDERR_FILENO, bytes, numBytes);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
            {
                numBytesDropped += (juce::int64) numBytes;
                return false;
            }

            bytes += n;
            numBytes -= (size_t) n;
        }

        return true;
    }

    juce::int64 StandardErrorRedirection::getNumBytesDropped() noexcept
    {
        return numBytesDropped;
    }
}
