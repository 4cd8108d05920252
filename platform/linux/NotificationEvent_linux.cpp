#include "platform/NotificationEvent.h"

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
}
