#pragma once

#include <juce_core/juce_core.h>

namespace maronel::network
{
    /** The bits of a node's features (NodeInfo::features, sent in its Announce): what it speaks beyond
        the first form of the protocol. Programs that predate them send 0 and never read them.
    */
    struct NodeFeatures
    {
        /** The node says which meters it takes (MeterRequestMessage). A client without this bit is
            sent every meter of every device, as it always was.
        */
        static constexpr juce::int64 asksForMeters = 1;

        /** What the programs of this build speak. */
        static constexpr juce::int64 current = asksForMeters;
    };
}
