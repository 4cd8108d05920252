/*
 * Registers the common header fields; the order of these calls is their order on the wire.
 */
#include "shared/network/messages/MaronelBaseMessage.h"

namespace maronel::network
{
    MaronelBaseMessage::MaronelBaseMessage (juce::uint8 messageId)
    {
        type = messageId;

        addInt32Field (&headerFlag);
        addUInt8Field (&type);
        addInt32Field (&sequence);
        addDoubleField (&reservedDouble);
        addInt32Field (&reservedInt);
    }
}
