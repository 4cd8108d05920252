/*
 * Registers the header fields in wire order: after the leading type byte, 4 + 1 + 4 + 8 + 4 + 4
 * bytes bring it to 26.
 */
#include "device_server/soundid/messages/TavraSoundIdBaseMessage.h"

namespace Maronel::TavraSoundId
{
    TavraSoundIdBaseMessage::TavraSoundIdBaseMessage (juce::uint8 messageType)
    {
        // The base registers the leading type.
        type = messageType;

        addInt32Field (&headerFlag);
        addUInt8Field (&type);
        addInt32Field (&sequence);
        addDoubleField (&reservedDouble);
        addInt32Field (&status);
        addInt32Field (&reservedInt);
    }
}
