#include "platform/TerminationSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <pthread.h>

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
        std::shared_ptr<std::function<void (int)>> callback;
        std::thread thread;
    };

    void TerminationSignals::blockInThisThread()
    {
        const auto set = terminationSet();
        ::pthread_sigmask (SIG_BLOCK, &set, nullptr);
    }

    TerminationSignals::TerminationSignals (std::function<void (int)> onRequest)
        : impl (std::make_unique<Impl>())
    {
        impl->callback = std::make_shared<std::function<void (int)>> (std::move (onRequest));

        impl->thread = std::thread ([i = impl.get()]
        {
            const auto set = terminationSet();
            // Blocked here too, in case main() did not.
            ::pthread_sigmask (SIG_BLOCK, &set, nullptr);
            const timespec interval { 0, 200 * 1000 * 1000 };

            while (! i->stopping)
            {
                const int signal = ::sigtimedwait (&set, nullptr, &interval);

                if (signal > 0)
                    juce::MessageManager::callAsync ([weak = std::weak_ptr<std::function<void (int)>> (i->callback), signal]
                    {
                        if (auto call = weak.lock(); call != nullptr && *call != nullptr)
                            (*call) (signal);
                    });
            }
        });
    }

    TerminationSignals::~TerminationSignals()
    {
        impl->stopping = true;
        impl->thread.join();
        impl->callback.reset();
    }
}
