#include "shared/network/dispatch/MessageDispatcher.h"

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

            if ((int) queue.size() >= queueLimit)
                return;

            queue.push_back (Packet::copyOfValidBytes (packet));
        }

        triggerAsyncUpdate();
    }

    int MessageDispatcher::getNumQueued() const
    {
        const juce::ScopedLock sl (lock);
        return (int) queue.size();
    }

    void MessageDispatcher::handleAsyncUpdate()
    {
        const auto stillAlive = alive;

        for (;;)
        {
            std::optional<Packet> packet;

            {
                const juce::ScopedLock sl (lock);

                if (queue.empty())
                    return;

                packet.emplace (std::move (queue.front()));
                queue.pop_front();
            }

            auto stream = packet->createReadingStream();
            map.dispatch (stream);

            // A handler may have destroyed this dispatcher (e.g. a goodbye removing its node).
            if (! *stillAlive)
                return;
        }
    }
}
