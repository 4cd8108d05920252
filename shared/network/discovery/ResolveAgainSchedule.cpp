/*
 * Holds for each server id the time it is next due and the wait that follows. The caller passes in
 * the current time, so nothing here reads a clock.
 */
#include "shared/network/discovery/ResolveAgainSchedule.h"

namespace maronel::network::NetworkDiscovery
{
    void ResolveAgainSchedule::start (juce::int64 id, juce::uint32 nowMs)
    {
        entries.try_emplace (id, Entry { nowMs, firstIntervalMs });
    }

    void ResolveAgainSchedule::stop (juce::int64 id)
    {
        entries.erase (id);
    }

    std::vector<juce::int64> ResolveAgainSchedule::takeDue (juce::uint32 nowMs)
    {
        std::vector<juce::int64> due;

        for (auto& [id, entry] : entries)
        {
            // The signed difference survives the counter's wrap: due at 0xFFFFFFF0 and now 0x10
            // gives 32, so it is due.
            if ((juce::int32) (nowMs - entry.dueMs) < 0)
                continue;

            due.push_back (id);
            // Started at 1000 and taken promptly, an id is due at 1000, 1250, 1750 and 2750.
            entry.dueMs = nowMs + entry.intervalMs;
            entry.intervalMs = juce::jmin (longestIntervalMs, entry.intervalMs * 2);
        }

        return due;
    }

    int ResolveAgainSchedule::msUntilNextDue (juce::uint32 nowMs) const
    {
        int soonest = -1;

        for (const auto& [id, entry] : entries)
        {
            const auto wait = juce::jmax (0, (int) (juce::int32) (entry.dueMs - nowMs));
            soonest = soonest < 0 ? wait : juce::jmin (soonest, wait);
        }

        return soonest;
    }
}
