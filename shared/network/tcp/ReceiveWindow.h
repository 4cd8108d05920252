#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace maronel::network
{
    /** A connection's share of what waits to be handled: how many of its received blocks, how many
        bytes of them and how much work they carry (a block of change records weighs its number of
        records, any other block one) may be on their way to their handlers at once.

        The connection's reader takes a place for every block it hands on, and reads the next block only
        while there is room. A place is given back when the last holder of it has gone (normally the
        packet in a dispatcher's queue, once handled). So a peer that sends faster than its messages are
        handled is read less, and what it can make wait is bounded, whatever the other peers do: a peer
        that sends few blocks of many records each is bounded as much as one that sends many small
        ones. A block larger than the byte or work share is still taken when nothing else waits.

        Places may outlive the connection: the window lives as long as any of them. Any thread.
    */
    class ReceiveWindow : public std::enable_shared_from_this<ReceiveWindow>
    {
    public:
        static constexpr int defaultMaximumBlocks = 32;
        static constexpr size_t defaultMaximumBytes = 1024 * 1024;
        static constexpr size_t defaultMaximumWork = 1000;

        /** A place taken; it is given back when its last copy goes. */
        using Place = std::shared_ptr<const void>;

        /** Make it with std::make_shared: places refer back to it. */
        explicit ReceiveWindow (int maximumBlocks = defaultMaximumBlocks, size_t maximumBytes = defaultMaximumBytes,
                                size_t maximumWork = defaultMaximumWork);

        /** Takes a place for a block of that size and work, room or not. */
        Place take (size_t numBytes, size_t work = 1);

        /** True while fewer blocks, fewer bytes and less work than the share wait. */
        bool hasRoom() const;

        /** Sleeps until a place is given back or wake() is called, for at most the time-out. */
        void waitForChange (int timeoutMilliseconds);

        /** Wakes a thread in waitForChange, e.g. because something else it waits for has happened. */
        void wake();

        int getNumBlocks() const;
        size_t getNumBytes() const;
        size_t getWork() const;

    private:
        void giveBack (size_t numBytes, size_t work);

        const int maximumBlocks;
        const size_t maximumBytes, maximumWork;
        mutable juce::CriticalSection lock;
        int numBlocks = 0;
        size_t numBytes = 0, work = 0;
        juce::WaitableEvent changed;

        JUCE_DECLARE_NON_COPYABLE (ReceiveWindow)
    };
}
