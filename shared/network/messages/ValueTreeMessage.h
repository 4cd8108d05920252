#pragma once

#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/messages/MessageIds.h"

namespace shared::messages
{
    /** A tree message: the common header, then one memory block.

        | id  | payload                                                             | direction               |
        | 102 | a whole tree (ValueTree stream encoding), the only child of a mirror | handled by clients only |
        | 103 | one change of juce::ValueTreeSynchroniser, relative to "Devices"      | handled by clients only |
        | 104 | the server's whole "Node" tree (ValueTree stream encoding)            | server to a new client  |
        | 105 | a block of change records relative to "Node" (ValueTreeChangeRecords) | both ways               |
    */
    template <juce::uint8 Id>
    class ValueTreeMessage : public maronel::network::MaronelBaseMessage
    {
    public:
        static_assert (Id >= maronel::network::MessageIds::valueTree102 && Id <= maronel::network::MessageIds::valueTreeChanges);

        static constexpr juce::uint8 messageId = Id;

        ValueTreeMessage()
            : MaronelBaseMessage (Id)
        {
            addMemoryBlockField (&payload);
        }

        ValueTreeMessage (const ValueTreeMessage&) = default;
        ValueTreeMessage& operator= (const ValueTreeMessage&) = default;

        juce::MemoryBlock payload;
    };

    using FullValueTreeMessage = ValueTreeMessage<maronel::network::MessageIds::fullValueTree>;
    using ValueTreeChangesMessage = ValueTreeMessage<maronel::network::MessageIds::valueTreeChanges>;
}
