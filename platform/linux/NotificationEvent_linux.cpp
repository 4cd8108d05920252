/*
 * Wakes a waiting thread through an eventfd, whose kernel counter is above zero while a signal is
 * pending. signal() adds to the counter; wait() and waitFor() see it as readable and read it back
 * to zero, so a signal sent before the wait began is not lost. waitFor() also watches the caller's
 * descriptors in the same poll. If the eventfd could not be made, signal() does nothing, wait()
 * returns false at once and waitFor() falls back to bounded waits.
 */
#include "platform/NotificationEvent.h"

#include <cerrno>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tavra::platform
{
    struct NotificationEvent::Native
    {
        int descriptor = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);

        ~Native()
        {
            if (descriptor >= 0)
                ::close (descriptor);
        }
    };

    NotificationEvent::NotificationEvent() : native (std::make_unique<Native>()) {}
    NotificationEvent::~NotificationEvent() = default;

    bool NotificationEvent::isValid() const noexcept { return native->descriptor >= 0; }

    NotificationEvent::NativeHandle NotificationEvent::getNativeHandle() const noexcept { return native->descriptor; }

    void NotificationEvent::signal()
    {
        if (! isValid())
            return;

        const uint64_t one = 1;
        // The write can fail when the counter is full, but then it is already readable and a
        // waiter wakes all the same.
        [[maybe_unused]] const auto written = ::write (native->descriptor, &one, sizeof (one));
    }

    bool NotificationEvent::wait (int milliseconds)
    {
        if (! isValid())
            return false;

        pollfd waiting { native->descriptor, POLLIN, 0 };

        if (::poll (&waiting, 1, milliseconds) <= 0 || (waiting.revents & POLLIN) == 0)
            return false;

        // Reading resets the counter: however many signals came, one wait consumes them all.
        uint64_t count = 0;
        [[maybe_unused]] const auto n = ::read (native->descriptor, &count, sizeof (count));
        return true;
    }

    NotificationEvent::WaitResult NotificationEvent::waitFor (std::span<Watched> watched, int timeoutMs)
    {
        std::vector<pollfd> descriptors;
        descriptors.reserve (watched.size() + 1);

        for (auto& w : watched)
        {
            w.ready = false;
            // Hang-ups and errors are always reported; POLLRDHUP adds the peer's orderly close.
            descriptors.push_back ({ w.descriptor, (short) (w.hangUpOnly ? POLLRDHUP : POLLIN), 0 });
        }

        // The event's own entry goes last, so that entry i still belongs to watched[i] and back()
        // finds the event. Without it no signal can end the poll, so an endless wait (a negative
        // timeout) or a long one is cut to fallbackWaitMs.
        if (isValid())
            descriptors.push_back ({ native->descriptor, POLLIN, 0 });
        else if (timeoutMs < 0 || timeoutMs > fallbackWaitMs)
            timeoutMs = fallbackWaitMs;

        int result;

        do
            result = ::poll (descriptors.data(), (nfds_t) descriptors.size(), timeoutMs);
        while (result < 0 && errno == EINTR);

        if (result < 0)
            return WaitResult::failed;

        if (result == 0)
            return WaitResult::timedOut;

        auto anyReady = false;

        for (size_t i = 0; i < watched.size(); ++i)
        {
            watched[i].ready = descriptors[i].revents != 0;
            anyReady = anyReady || watched[i].ready;
        }

        // A signal takes precedence over ready descriptors, but their `ready` flags are already
        // set for the caller.
        if (isValid() && (descriptors.back().revents & POLLIN) != 0)
        {
            uint64_t count = 0;
            [[maybe_unused]] const auto n = ::read (native->descriptor, &count, sizeof (count));
            return WaitResult::signalled;
        }

        return anyReady ? WaitResult::descriptorReady : WaitResult::timedOut;
    }
}
