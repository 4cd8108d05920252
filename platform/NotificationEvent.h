#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <span>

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

        /** A descriptor for waitFor(): it counts as ready when it can be read (or has failed or hung
            up), or with hangUpOnly only when its peer has closed its side, so that data left unread
            does not end every wait.
        */
        struct Watched
        {
            NativeHandle descriptor {};
            bool hangUpOnly = false;
            bool ready = false;      // set by waitFor()
        };

        enum class WaitResult
        {
            signalled,      // the signal is consumed; descriptors may be ready as well
            descriptorReady,
            timedOut,
            failed
        };

        /** Sleeps until the event is signalled or a watched descriptor is ready, at most timeoutMs
            (negative: no limit): for a thread that must cost nothing until it has work or is asked
            to stop. Without a valid event each wait lasts at most fallbackWaitMs, so that a thread
            still notices a stop request it checks for itself.
        */
        WaitResult waitFor (std::span<Watched> watched, int timeoutMs = -1);

        static constexpr int fallbackWaitMs = 100;

    private:
        struct Native;
        std::unique_ptr<Native> native;

        JUCE_DECLARE_NON_COPYABLE (NotificationEvent)
    };
}
