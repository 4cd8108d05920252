#pragma once

#include "shared/network/dispatch/MessageThreadTimer.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace maronel::network
{
    /** Notices that the threads of a peer's link hand to the message thread, kept so that no flood of them
        reaches it unbounded: a notice takes the place of one of its kind still waiting (the newest wins),
        and one asynchronous update at a time delivers whatever waits, kind by kind in the order of their
        numbers. However fast a peer sends, at most one notice of each kind waits.

        Deliveries may be held a minimum interval apart: a notice after a quiet spell goes at once, a burst
        at most once per interval. A link's reader calls waitUntilDelivered after it has handed on what it
        read, so that it reads its peer no faster than the notices are applied; the peer's sending is then
        held back by the connection itself.

        A notice posted before the message loop runs, after it has ended or after close() is dropped.
        Post and wait from any thread; construct, close and destroy on the message thread, where the
        notices run.
    */
    class CoalescedNotices : private MessageThreadTimer
    {
    public:
        using Notice = std::function<void()>;

        explicit CoalescedNotices (int numKinds, int minimumIntervalMs = 0);
        ~CoalescedNotices() override;

        /** Any thread: the notice runs on the message thread, unless a newer one of its kind comes first. */
        void post (int kind, Notice notice);

        /** Not on the message thread: returns true once nothing posted waits or is being delivered, or once
            closed; false after the time-out.
        */
        bool waitUntilDelivered (int timeoutMilliseconds);

        /** Drops what waits, ends every wait and delivers nothing more. */
        void close();

    private:
        struct Shared;

        void timerCallback() override;

        std::shared_ptr<Shared> shared;

        JUCE_DECLARE_NON_COPYABLE (CoalescedNotices)
    };
}
