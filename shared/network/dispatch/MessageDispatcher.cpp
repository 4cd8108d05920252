#include "shared/network/dispatch/MessageDispatcher.h"

#include <utility>

namespace maronel::network
{
    MessageDispatcher::MessageDispatcher (MessageClientMap& mapToDeliverTo, int limit)
        : map (mapToDeliverTo), queueLimit (limit)
    {
    }

    MessageDispatcher::~MessageDispatcher()
    {
        *alive = false;
        cancelPendingUpdate();
    }

    void MessageDispatcher::enqueue (const Packet& packet)
    {
        {
            const juce::ScopedLock sl (lock);

            if (packet.place == nullptr)
            {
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
        const auto stillAlive = alive;
        logDrops();

        for (;;)
        {
            std::optional<Packet> packet;

            {
                const juce::ScopedLock sl (lock);

                if (queue.empty())
                    return;

                packet.emplace (std::move (queue.front()));
                queue.pop_front();

                if (packet->place == nullptr)
                    --numWithoutPlace;
            }

            auto stream = packet->createReadingStream();
            map.dispatch (stream);

            // A handler may have destroyed this dispatcher (e.g. a goodbye removing its node).
            if (! *stillAlive)
                return;
        }
    }
}
