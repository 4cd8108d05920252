/*
 * Registers the leaving node's id to follow the common header.
 */
#include "shared/network/messages/GoodByeMessage.h"

namespace maronel::network
{
    GoodByeMessage::GoodByeMessage()
        : MaronelBaseMessage (messageId)
    {
        addInt64Field (&nodeId);
    }
}
