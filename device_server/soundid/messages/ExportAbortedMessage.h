#pragma once

#include "device_server/soundid/messages/TavraSoundIdBaseMessage.h"

namespace Maronel::TavraSoundId
{
    /** 115: SoundID Reference tells that an export was aborted, with a reason; nothing is replied. */
    class ExportAbortedMessage : public TavraSoundIdBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = MessageType::exportAborted;

        ExportAbortedMessage()
            : TavraSoundIdBaseMessage (messageId)
        {
            addStringField (&text);
        }

        ExportAbortedMessage (const ExportAbortedMessage&) = default;
        ExportAbortedMessage& operator= (const ExportAbortedMessage&) = default;

        juce::String text;
    };
}
