#pragma once

#include <functional>
#include <memory>

namespace tavra::platform
{
    /** Turns the requests to end the program that come as signals (SIGTERM, SIGINT, SIGHUP) into a
        call on the message thread, so the program ends in order instead of being cut off.

        blockInThisThread() must run in main() before any other thread starts, so that no thread
        takes the signals itself; a watcher then waits for them on its own thread.
    */
    class TerminationSignals
    {
    public:
        static void blockInThisThread();

        /** Calls onRequest on the message thread for each signal, while the watcher lives. */
        explicit TerminationSignals (std::function<void (int signal)> onRequest);
        ~TerminationSignals();

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
    };
}
