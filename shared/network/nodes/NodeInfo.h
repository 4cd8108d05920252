#pragma once

#include "shared/network/nodes/NodeFeatures.h"
#include "shared/network/nodes/NodeType.h"

#include <juce_core/juce_core.h>

namespace maronel::network
{
    /** Who a node is: the local node (connected and lastSeen unused) or a peer in the node table. */
    struct NodeInfo
    {
        juce::int64 id = 0;
        NodeType type = NodeType::UnknownNode;
        juce::String name;
        bool connected = false;
        juce::int64 lastSeen = 0; // seconds since 1970-01-01 UTC
        juce::int64 features = NodeFeatures::current; // a peer's: what its Announce said
    };
}
