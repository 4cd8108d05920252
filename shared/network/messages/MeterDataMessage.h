#pragma once

#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/messages/MessageIds.h"

#include <vector>

namespace shared::messages
{
    /** The current levels of one device's meters, sent by UDP from the device server to each
        connected client after a meter poll.
    */
    template <juce::uint8 Id>
    class MeterDataMessage : public maronel::network::MaronelBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = Id;

        MeterDataMessage()
            : MaronelBaseMessage (Id)
        {
            addInt64Field (&nodeUid);
            addInt32Field (&deviceKey);
            addVarArrayField (&meterValues);
        }

        MeterDataMessage (const MeterDataMessage&) = default;
        MeterDataMessage& operator= (const MeterDataMessage&) = default;

        juce::int64 nodeUid = 0;    // the device server that measured the levels
        juce::int32 deviceKey = 0;  // the device within that server

        /** Element i: the levels of meter group i of the device (an array of numbers). */
        std::vector<juce::var> meterValues;
    };

    using DeviceMeterDataMessage = MeterDataMessage<maronel::network::MessageIds::meterData>;
}
