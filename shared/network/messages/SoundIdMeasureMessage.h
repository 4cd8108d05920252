#pragma once

#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/messages/MessageIds.h"

namespace shared::messages
{
    /** Server to control programs: SoundID asks for measurement mode (measureValue: its request).
        Control program to the server: the user's answer, 1 for OKAY and 0 for CANCEL.
    */
    class SoundIdMeasureMessage : public maronel::network::MaronelBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = maronel::network::MessageIds::soundIdMeasure;

        SoundIdMeasureMessage()
            : MaronelBaseMessage (messageId)
        {
            addInt32Field (&measureValue);
        }

        SoundIdMeasureMessage (const SoundIdMeasureMessage&) = default;
        SoundIdMeasureMessage& operator= (const SoundIdMeasureMessage&) = default;

        juce::int32 measureValue = 0;
    };
}
