/*
 * Carries packets from the receiving threads to the map's handlers. enqueue puts a copy in the
 * queue under the lock and triggers an async update, whose callback drains through drainUntil.
 * When a turn runs out with packets left, handBack sets handedBack, and from then on only
 * timerCallback resumes the draining. The lock guards the queue, its counters and handedBack.
 */
#include "shared/network/dispatch/MessageDispatcher.h"

#include <utility>

namespace maronel::network
{
    MessageDispatcher::MessageDispatcher (MessageClientMap& mapToDeliverTo, int limit)
        : map (mapToDeliverTo), queueLimit (limit)
    {
    }

    // Clears the flag drainUntil shares, so that a drain still on the stack returns without
    // touching destroyed members.
    MessageDispatcher::~MessageDispatcher()
    {
        *alive = false;
        cancelPendingUpdate();
        stopTimer();
    }

    void MessageDispatcher::enqueue (const Packet& packet)
    {
        {
            const juce::ScopedLock sl (lock);

            if (packet.place == nullptr)
            {
                // Only waiting packets without a place count: at a limit of 1000 with 1000 of them
                // queued the next is dropped, however many others wait.
                if (numWithoutPlace >= queueLimit)
                {
                    ++numDropped;
                    lastDroppedFrom = packet.address;
                    return;
                }

                ++numWithoutPlace;
            }

            queue.push_back (Packet::copyOfValidBytes (packet));
            queue.back().place = packet.place;

            // The timer already started will drain this packet too.
            if (handedBack)
                return;
        }

        triggerAsyncUpdate();
    }

    void MessageDispatcher::logDrops()
    {
        int dropped = 0;
        juce::String from;

        {
            const juce::ScopedLock sl (lock);
            dropped = std::exchange (numDropped, 0);
            from = lastDroppedFrom;
        }

        if (dropped > 0)
            juce::Logger::writeToLog ("Dropped " + juce::String (dropped) + " messages (the last from " + from
                                      + "): the queue of " + juce::String (queueLimit) + " was full");
    }

    int MessageDispatcher::getNumQueued() const
    {
        const juce::ScopedLock sl (lock);
        return (int) queue.size();
    }

    void MessageDispatcher::handleAsyncUpdate()
    {
        {
            const juce::ScopedLock sl (lock);

            // An update triggered before the hand-back can still arrive; draining now would cut
            // short the event loop's pause.
            if (handedBack)
                return;
        }

        const auto now = juce::Time::getMillisecondCounterHiRes();

        // With a drain that ended 0.4 ms ago the old turn goes on; after 1 ms or more a new one
        // begins.
        if (now - lastDrainEndedAt >= resumeAfterMilliseconds)
            turnStartedAt = now;
        else if (now - turnStartedAt >= turnMilliseconds)
            return handBack();   // busy without a pause for a whole turn, one packet at a time

        drainUntil (turnStartedAt + turnMilliseconds);
    }

    void MessageDispatcher::handBack()
    {
        {
            const juce::ScopedLock sl (lock);
            handedBack = true;
        }

        // A timer, unlike another async update, lets the loop run dry first.
        startTimer (resumeAfterMilliseconds);
    }

    void MessageDispatcher::timerCallback()
    {
        // The timer repeats, but each hand-back needs a single call.
        stopTimer();

        {
            const juce::ScopedLock sl (lock);
            handedBack = false;
        }

        turnStartedAt = juce::Time::getMillisecondCounterHiRes();
        drainUntil (turnStartedAt + turnMilliseconds);
    }

    void MessageDispatcher::drainUntil (double endOfTurn)
    {
        const auto stillAlive = alive;
        logDrops();

        for (bool first = true;; first = false)
        {
            std::optional<Packet> packet;

            {
                const juce::ScopedLock sl (lock);

                if (queue.empty())
                {
                    lastDrainEndedAt = juce::Time::getMillisecondCounterHiRes();
                    return;
                }

                // The first packet skips the time check, so a drain of a non-empty queue always
                // makes progress.
                if (! first && juce::Time::getMillisecondCounterHiRes() >= endOfTurn)
                    break;

                packet.emplace (std::move (queue.front()));
                queue.pop_front();

                if (packet->place == nullptr)
                    --numWithoutPlace;
            }

            // Runs outside the lock, so other threads can enqueue while a handler works.
            auto stream = packet->createReadingStream();
            map.dispatch (stream);

            // A handler may have destroyed this dispatcher (e.g. a goodbye removing its node).
            if (! *stillAlive)
                return;
        }

        lastDrainEndedAt = juce::Time::getMillisecondCounterHiRes();
        handBack();
    }
}
