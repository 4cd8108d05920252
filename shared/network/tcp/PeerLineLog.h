#pragma once

#include "shared/logging/RepeatedLineLog.h"
#include "shared/network/tcp/PeerLocation.h"

namespace maronel::network
{
    /** Log lines about the connection attempts of peers, counted per peer (its describe()) and kind of
        outcome, so that a peer that connects again and again cannot fill the log: the first line of a
        kind in a minute is written and the rest of the minute counted into one summary,

            ... 3000 more connection attempts from 198.51.100.2 (closed by the peer while waiting) in the last minute

        32 kinds are followed at a time, the others together (see shared::RepeatedLineLog). Any thread.
    */
    class PeerLineLog
    {
    public:
        static constexpr size_t maxKinds = 32;

        PeerLineLog();

        /** outcome names the kind in the summary ("closed by the peer while waiting"). */
        void write (const PeerLocation& peer, const juce::String& outcome, const juce::String& line);

        void setClock (shared::RepeatedLineLog::Clock clock)    { lines.setClock (std::move (clock)); }

    private:
        shared::RepeatedLineLog lines;
    };
}
