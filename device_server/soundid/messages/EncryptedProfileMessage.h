#pragma once

#include "device_server/soundid/messages/TavraSoundIdBaseMessage.h"

namespace Maronel::TavraSoundId
{
    /** 113: a profile as an encrypted block from SoundID Reference; the reply carries an empty block. */
    class EncryptedProfileMessage : public TavraSoundIdBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = MessageType::encryptedProfile;

        EncryptedProfileMessage()
            : TavraSoundIdBaseMessage (messageId)
        {
            addMemoryBlockField (&block);
        }

        EncryptedProfileMessage (const EncryptedProfileMessage&) = default;
        EncryptedProfileMessage& operator= (const EncryptedProfileMessage&) = default;

        juce::MemoryBlock block;
    };
}
