/*
 * Turns SIGTERM, SIGINT and SIGHUP into a callback on JUCE's message thread. A watcher thread
 * sleeps on a signal descriptor and a wake event together, and posts the number of each signal it
 * reads. The callback runs outside any signal handler, so it is not held to what a handler may do.
 */
#include "platform/TerminationSignals.h"
#include "platform/NotificationEvent.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace tavra::platform
{
    namespace
    {
        sigset_t terminationSet()
        {
            sigset_t set;
            sigemptyset (&set);
            sigaddset (&set, SIGTERM);
            sigaddset (&set, SIGINT);
            sigaddset (&set, SIGHUP);
            return set;
        }
    }

    struct TerminationSignals::Impl
    {
        std::atomic<bool> stopping { false };
        NotificationEvent wake; // ends the watcher's wait when the watcher goes
        // The only lasting strong reference; posted messages hold weak ones, so a message that
        // runs after destruction does nothing.
        std::shared_ptr<std::function<void (int)>> callback;
        std::thread thread;

        void post (int signal)
        {
            juce::MessageManager::callAsync ([weak = std::weak_ptr<std::function<void (int)>> (callback), signal]
            {
                if (auto call = weak.lock(); call != nullptr && *call != nullptr)
                    (*call) (signal);
            });
        }

        void run()
        {
            const auto set = terminationSet();
            // Blocked here too, in case main() did not.
            ::pthread_sigmask (SIG_BLOCK, &set, nullptr);
            ::pthread_setname_np (::pthread_self(), "Signal watcher");

            // Being non-blocking lets the read loop below empty the descriptor and then end,
            // instead of waiting there where wake cannot reach it.
            const auto descriptor = ::signalfd (-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);

            if (descriptor < 0)
            {
                // Without a signal descriptor the signals are looked for now and then instead.
                const timespec interval { 0, NotificationEvent::fallbackWaitMs * 1000 * 1000 };

                // A timeout returns -1 and posts nothing, so stopping is seen after at most about
                // one interval.
                while (! stopping)
                    if (const int signal = ::sigtimedwait (&set, nullptr, &interval); signal > 0)
                        post (signal);

                return;
            }

            // Sleeps until a signal comes or the watcher goes.
            while (! stopping)
            {
                NotificationEvent::Watched signals { descriptor };

                if (wake.waitFor ({ &signals, 1 }) != NotificationEvent::WaitResult::descriptorReady)
                    continue;

                signalfd_siginfo info {};

                while (::read (descriptor, &info, sizeof (info)) == (ssize_t) sizeof (info))
                    post ((int) info.ssi_signo);
            }

            ::close (descriptor);
        }
    };

    // Threads started afterwards inherit this mask, so call it before starting any. A thread that
    // leaves these signals unblocked can receive one itself, and the default action ends the
    // process.
    void TerminationSignals::blockInThisThread()
    {
        const auto set = terminationSet();
        ::pthread_sigmask (SIG_BLOCK, &set, nullptr);
    }

    TerminationSignals::TerminationSignals (std::function<void (int)> onRequest)
        : impl (std::make_unique<Impl>())
    {
        // Set before the thread starts, because post reads it there.
        impl->callback = std::make_shared<std::function<void (int)>> (std::move (onRequest));
        impl->thread = std::thread ([i = impl.get()] { i->run(); });
    }

    TerminationSignals::~TerminationSignals()
    {
        // The flag is set before the wake, so the woken watcher sees it. The join comes before the
        // reset, because the watcher may still be reading callback.
        impl->stopping = true;
        impl->wake.signal();
        impl->thread.join();
        impl->callback.reset();
    }
}
