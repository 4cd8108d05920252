/*
 * Puts deviceKey and then the groups bit mask after the common header.
 */
#include "shared/network/messages/MeterRequestMessage.h"

namespace maronel::network
{
    MeterRequestMessage::MeterRequestMessage()
        : MaronelBaseMessage (messageId)
    {
        addInt32Field (&deviceKey);
        addInt64Field (&groups);
    }
}
