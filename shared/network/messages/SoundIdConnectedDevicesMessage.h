#pragma once

#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/messages/MessageIds.h"

namespace shared::messages
{
    /** Server to control programs: SoundID asked for the connected devices; connectedDevices holds
        the reply's text (control programs do not use it).
    */
    class SoundIdConnectedDevicesMessage : public maronel::network::MaronelBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = maronel::network::MessageIds::soundIdConnectedDevices;

        SoundIdConnectedDevicesMessage()
            : MaronelBaseMessage (messageId)
        {
            addStringField (&connectedDevices);
        }

        SoundIdConnectedDevicesMessage (const SoundIdConnectedDevicesMessage&) = default;
        SoundIdConnectedDevicesMessage& operator= (const SoundIdConnectedDevicesMessage&) = default;

        juce::String connectedDevices;
    };
}
