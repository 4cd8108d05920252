#pragma once

#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/messages/MessageIds.h"

namespace maronel::network
{
    /** A client tells the device server over its TCP connection which meter groups of one device it
        takes now; none withdraws it. Each request also asks for the next frame of the device even when
        the levels have not changed, for a listener that has yet to hear them.

        Only nodes that announce NodeFeatures::asksForMeters send it; the server forgets a node's
        requests when its connection goes, and the node asks again when it is back.
    */
    class MeterRequestMessage : public MaronelBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = MessageIds::meterRequest;

        MeterRequestMessage();

        /** The bit of one group (the group's index in the meter data); groups past the last bit cannot
            be asked for.
        */
        static constexpr juce::int64 groupBit (int groupIndex) noexcept
        {
            return groupIndex >= 0 && groupIndex < maximumGroups ? (juce::int64) 1 << groupIndex : 0;
        }

        static constexpr int maximumGroups = 63;

        juce::int32 deviceKey = 0;
        juce::int64 groups = 0;     // groupBit of each group taken; 0: none
    };
}
