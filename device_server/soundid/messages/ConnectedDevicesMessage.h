#pragma once

#include "device_server/soundid/messages/TavraSoundIdBaseMessage.h"

namespace Maronel::TavraSoundId
{
    /** 114: SoundID Reference asks for the connected devices (its text is not read); the reply lists their
        serial numbers as JSON. */
    class ConnectedDevicesMessage : public TavraSoundIdBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = MessageType::connectedDevices;

        ConnectedDevicesMessage()
            : TavraSoundIdBaseMessage (messageId)
        {
            addStringField (&text);
        }

        ConnectedDevicesMessage (const ConnectedDevicesMessage&) = default;
        ConnectedDevicesMessage& operator= (const ConnectedDevicesMessage&) = default;

        juce::String text;
    };
}
