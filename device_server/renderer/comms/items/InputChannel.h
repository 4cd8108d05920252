/*
 * Combines the 128-channel item base, type id 6 and kind 1, with the members it shares with the
 * master item.
 */
#pragma once

#include "device_server/renderer/comms/items/InputChannelCommon.h"
#include "device_server/renderer/comms/items/Item.h"

namespace Dolby::Comms
{
    /** An input channel's role and names. */
    class InputChannel : public ChannelItem<6, 1, 128>, public InputChannelCommon
    {
    public:
        /* Throws for a channel of 128 or more. */
        explicit InputChannel (std::uint64_t channel = 0) : ChannelItem<6, 1, 128> (channel) {}

        void serialize (Comms_Serialization::Archive& archive) override;
        bool equals (const Item& other) const override;
    };
}
