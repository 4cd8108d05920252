#pragma once

#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/messages/MessageIds.h"

namespace shared::messages
{
    /** A command for the device server, addressed by device key and command id. The payload is
        always a var array of the command's arguments.
    */
    template <juce::uint8 Id>
    class CommandMessage : public maronel::network::MaronelBaseMessage
    {
    public:
        static constexpr juce::uint8 messageId = Id;

        CommandMessage()
            : MaronelBaseMessage (Id)
        {
            addInt32Field (&commandId);
            addInt32Field (&deviceKey);
            addVarField (&payload);
        }

        juce::int32 commandId = 0;
        juce::int32 deviceKey = -1; // -1: not addressed to a device
        juce::var payload;
    };

    using DeviceCommandMessage = CommandMessage<maronel::network::MessageIds::command>;
}
