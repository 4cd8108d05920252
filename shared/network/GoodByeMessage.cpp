/*
 * Registers the sender's node id as the goodbye's single own field.
 */
#include "shared/network/GoodByeMessage.h"

namespace maronel::network
{
    GoodByeMessage::GoodByeMessage()
        : MaronelBaseMessage (messageId)
    {
        addInt64Field (&nodeId);
    }
}
