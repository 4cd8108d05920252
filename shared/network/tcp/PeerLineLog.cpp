/*
 * Files each line under a kind built from the peer's description and the outcome, so one peer's
 * different outcomes are counted apart; RepeatedLineLog does the counting and summaries.
 */
#include "shared/network/tcp/PeerLineLog.h"

namespace maronel::network
{
    PeerLineLog::PeerLineLog()
        : lines (maxKinds, "connection attempts from other addresses", [] (const juce::String& kind, int repeats)
                 {
                     return "... " + juce::String (repeats) + " more " + kind + " in the last minute";
                 })
    {
    }

    void PeerLineLog::write (const PeerLocation& peer, const juce::String& outcome, const juce::String& line)
    {
        lines.write ("connection attempts from " + peer.describe() + " (" + outcome + ")", line);
    }
}
