#pragma once

#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/messages/MessageIds.h"

namespace maronel::network
{
    /** Sent by a controller that stops: the node with this id is leaving. */
    class GoodByeMessage : public MaronelBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = MessageIds::goodBye;

        GoodByeMessage();

        juce::int64 nodeId = 0;
    };
}
