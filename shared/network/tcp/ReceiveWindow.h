#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace maronel::network
{
    /** A connection's share of what waits to be handled: how many of its received blocks, and how many
        bytes of them, may be on their way to their handlers at once.

        The connection's reader takes a place for every block it hands on, and reads the next block only
        while there is room. A place is given back when the last holder of it has gone (normally the
        packet in a dispatcher's queue, once handled). So a peer that sends faster than its messages are
        handled is read less, and what it can make wait is bounded, whatever the other peers do. A block
        larger than the byte share is still taken when nothing else waits.

        Places may outlive the connection: the window lives as long as any of them. Any thread.
    */
    class ReceiveWindow : public std::enable_shared_from_this<ReceiveWindow>
    {
    public:
        static constexpr int defaultMaximumBlocks = 32;
        static constexpr size_t defaultMaximumBytes = 1024 * 1024;

        /** A place taken; it is given back when its last copy goes. */
        using Place = std::shared_ptr<const void>;

        /** Make it with std::make_shared: places refer back to it. */
        explicit ReceiveWindow (int maximumBlocks = defaultMaximumBlocks, size_t maximumBytes = defaultMaximumBytes);

        /** Takes a place for a block of that size, room or not. */
        Place take (size_t numBytes);

        /** True while fewer blocks and fewer bytes than the share wait. */
        bool hasRoom() const;

        /** Sleeps until a place is given back or wake() is called, for at most the time-out. */
        void waitForChange (int timeoutMilliseconds);

        /** Wakes a thread in waitForChange, e.g. because something else it waits for has happened. */
        void wake();

        int getNumBlocks() const;
        size_t getNumBytes() const;

    private:
        void giveBack (size_t numBytes);

        const int maximumBlocks;
        const size_t maximumBytes;
        mutable juce::CriticalSection lock;
        int numBlocks = 0;
        size_t numBytes = 0;
        juce::WaitableEvent changed;

        JUCE_DECLARE_NON_COPYABLE (ReceiveWindow)
    };
}
