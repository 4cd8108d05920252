#pragma once

#include "device_server/soundid/messages/TavraSoundIdBaseMessage.h"

namespace Maronel::TavraSoundId
{
    /** 111: SoundID Reference asks for the speaker gains (its text is not read); the reply carries them as JSON. */
    class SpeakerGainMessage : public TavraSoundIdBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = MessageType::speakerGain;

        SpeakerGainMessage()
            : TavraSoundIdBaseMessage (messageId)
        {
            addStringField (&text);
        }

        SpeakerGainMessage (const SpeakerGainMessage&) = default;
        SpeakerGainMessage& operator= (const SpeakerGainMessage&) = default;

        juce::String text;
    };
}
