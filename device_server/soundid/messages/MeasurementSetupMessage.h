#pragma once

#include "device_server/soundid/messages/TavraSoundIdBaseMessage.h"

namespace Maronel::TavraSoundId
{
    /** 110: SoundID Reference asks for the measurement set-up (its value is not read); the reply carries 0 at
        once, or later the user's answer (1 measure, 0 cancel). */
    class MeasurementSetupMessage : public TavraSoundIdBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = MessageType::measurementSetup;

        MeasurementSetupMessage()
            : TavraSoundIdBaseMessage (messageId)
        {
            addInt32Field (&value);
        }

        MeasurementSetupMessage (const MeasurementSetupMessage&) = default;
        MeasurementSetupMessage& operator= (const MeasurementSetupMessage&) = default;

        juce::int32 value = 0;
    };
}
