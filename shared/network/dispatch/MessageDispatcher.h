#pragma once

#include "shared/network/dispatch/IMessageDispatcher.h"
#include "shared/network/dispatch/MessageClientMap.h"
#include "shared/network/dispatch/MessageThreadTimer.h"

#include <juce_events/juce_events.h>

#include <deque>
#include <optional>
#include <memory>

namespace maronel::network
{
    /** Hands payloads from the receiving threads to the message thread: enqueue copies each packet
        into a queue, and the queue is drained on the message thread into a MessageClientMap.

        A packet that holds a place in its connection's receive window (Packet::place) is always
        queued: the window already bounds what each connection may have waiting, and its connection
        reads on only once the packet has been handled. Other packets (datagrams) may take up to the
        queue limit; beyond it they are dropped, and the drops are logged on the message thread, one
        line per drain.

        Draining hands the message thread back to its event loop after a turn of turnMilliseconds and
        resumes shortly after: a peer whose every handled message lets the next one in would otherwise
        keep the queue from ever running dry, and the loop would never reach its timers' callers, its
        windows' events or whoever runs it. Drains that follow one another without a pause of
        resumeAfterMilliseconds are one turn: a peer whose next message is posted to the loop when one
        is handled (a connection's reader) empties the queue after every packet, yet keeps the loop busy.

        The dispatcher may be destroyed (on the message thread) by one of the handlers it calls;
        draining then stops at once.
    */
    class MessageDispatcher : public IMessageDispatcher,
                              private juce::AsyncUpdater,
                              private MessageThreadTimer
    {
    public:
        static constexpr int defaultQueueLimit = 1000;
        static constexpr double turnMilliseconds = 10.0;
        static constexpr int resumeAfterMilliseconds = 1;

        explicit MessageDispatcher (MessageClientMap& map, int queueLimit = defaultQueueLimit);
        ~MessageDispatcher() override;

        /** Callable from any thread. */
        void enqueue (const Packet& packet) override;

        int getNumQueued() const;

    private:
        void handleAsyncUpdate() override;
        void timerCallback() override;
        void drainUntil (double endOfTurn);
        void handBack();
        void logDrops();

        MessageClientMap& map;
        const int queueLimit;
        std::deque<Packet> queue;
        int numWithoutPlace = 0;
        int numDropped = 0;
        bool handedBack = false;   // a turn ended with packets left: the timer resumes, nothing else
        double turnStartedAt = 0.0, lastDrainEndedAt = 0.0;   // message thread only
        juce::String lastDroppedFrom;
        mutable juce::CriticalSection lock;
        std::shared_ptr<bool> alive = std::make_shared<bool> (true);

        JUCE_DECLARE_NON_COPYABLE (MessageDispatcher)
    };
}
