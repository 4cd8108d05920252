#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace maronel::network::NetworkDiscovery
{
    /** When to resolve again the servers that could not be reached: at once, then after an interval
        that doubles up to the longest one, until the server is reached (stop).

        Times are the millisecond counter's (wrap-safe). Not thread-safe: ServerDiscovery guards it.
    */
    class ResolveAgainSchedule
    {
    public:
        static constexpr juce::uint32 firstIntervalMs = 250;
        static constexpr juce::uint32 longestIntervalMs = 16000;

        /** Due at once; a server already scheduled keeps its place and back-off, so that repeated
            failures cannot make it resolve more often.
        */
        void start (juce::int64 id, juce::uint32 nowMs);

        void stop (juce::int64 id);

        /** The ids due at that time, each then due again after its interval, which doubles. */
        std::vector<juce::int64> takeDue (juce::uint32 nowMs);

        /** Milliseconds until the next server is due (0: one is due now), or -1 when none is scheduled. */
        int msUntilNextDue (juce::uint32 nowMs) const;

        bool isScheduled (juce::int64 id) const     { return entries.count (id) != 0; }

    private:
        struct Entry
        {
            juce::uint32 dueMs = 0;
            juce::uint32 intervalMs = firstIntervalMs;
        };

        std::map<juce::int64, Entry> entries;
    };
}
