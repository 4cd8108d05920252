#pragma once

#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/messages/MessageIds.h"
#include "shared/network/nodes/NodeType.h"

namespace maronel::network
{
    /** A node's introduction: sent over each new TCP connection and as a UDP reply. */
    class AnnounceMessage : public MaronelBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = MessageIds::announce;

        AnnounceMessage();

        juce::int32 udpPort = 0;
        juce::int32 tcpPort = 0;
        juce::int64 features = 0; // NodeFeatures bits; older programs send 0 and never read it
        NodeType nodeType = NodeType::UnknownNode;
        juce::int64 nodeId = 0;
        juce::String name; // decoded through cleanPeerName
        juce::uint8 viaBroadcast = 0;
    };
}
