#pragma once

#include <juce_core/juce_core.h>

namespace maronel::network
{
    /** The role of a node on the local network; sent as an int32 in the Announce message. */
    enum class NodeType : juce::int32
    {
        UnknownNode   = 0,
        Server        = 1,
        ControlClient = 2
    };
}
