#pragma once

#include "device_server/soundid/messages/TavraSoundIdBaseMessage.h"

namespace Maronel::TavraSoundId
{
    /** 112: a profile as JSON text from SoundID Reference; the reply carries an empty text. */
    class ProfileMessage : public TavraSoundIdBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = MessageType::profile;

        ProfileMessage()
            : TavraSoundIdBaseMessage (messageId)
        {
            addStringField (&text);
        }

        ProfileMessage (const ProfileMessage&) = default;
        ProfileMessage& operator= (const ProfileMessage&) = default;

        juce::String text;
    };
}
