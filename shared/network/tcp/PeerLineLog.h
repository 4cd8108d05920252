#pragma once

#include "shared/logging/RepeatedLineLog.h"
#include "shared/network/tcp/PeerLocation.h"

namespace maronel::network
{
    /** Log lines about the connection attempts of peers, counted per peer (its describe()) so that a
        peer that connects again and again cannot fill the log: its first line of a minute is written
        and the rest of the minute counted into one summary,

            ... 3000 more connection attempts from 198.51.100.2 in the last minute

        whatever those lines said. 32 peers are followed at a time, the others together (see
        shared::RepeatedLineLog). Any thread.
    */
    class PeerLineLog
    {
    public:
        static constexpr size_t maxPeers = 32;

        PeerLineLog();

        void write (const PeerLocation& peer, const juce::String& line);

        void setClock (shared::RepeatedLineLog::Clock clock)    { lines.setClock (std::move (clock)); }

    private:
        shared::RepeatedLineLog lines;
    };
}
