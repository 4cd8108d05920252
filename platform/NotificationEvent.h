#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tavra::platform
{
    /** An auto-reset event another component (a driver, another thread) signals through its native
        handle, and one thread waits for with a timeout. Signals that arrive while nobody waits are
        kept until the next wait.
    */
    class NotificationEvent
    {
    public:
       #if JUCE_WINDOWS
        using NativeHandle = void*;
       #else
        using NativeHandle = int;
       #endif

        NotificationEvent();
        ~NotificationEvent();

        /** False when the system could not create the event; waits then fail at once. */
        bool isValid() const noexcept;

        /** The handle to give to whoever signals the event. */
        NativeHandle getNativeHandle() const noexcept;

        void signal();

        /** Waits at most `milliseconds` for a signal and consumes it; false on timeout. */
        bool wait (int milliseconds);

    private:
        struct Native;
        std::unique_ptr<Native> native;

        JUCE_DECLARE_NON_COPYABLE (NotificationEvent)
    };
}
