#pragma once

#include "shared/network/messages/BaseMessage.h"

namespace maronel::network
{
    /** The base of every message of the system: the message id followed by the common 22-byte header

            offset 0  type (uint8)          the message id
            offset 1  headerFlag (int32)    1 on every sent message
            offset 5  type again (uint8)    decoded into the same member, not compared
            offset 6  sequence (int32)      the sending controller's counter
            offset 10 reservedDouble        0.0
            offset 18 reservedInt (int32)   0

        after which the message's own fields follow. Senders leave headerFlag and sequence alone:
        the network controller stamps them just before it serialises.
    */
    class MaronelBaseMessage : public BaseMessage
    {
    public:
        explicit MaronelBaseMessage (juce::uint8 messageId);

        static constexpr int headerSize = 22;

        juce::int32 headerFlag = 0;
        juce::int32 sequence = 0;
        double reservedDouble = 0.0;
        juce::int32 reservedInt = 0;
    };
}
