/*
 * Declares the master counterpart of InputChannel, told apart by type id 13 and kind 2.
 */
#pragma once

#include "device_server/renderer/comms/items/InputChannelCommon.h"
#include "device_server/renderer/comms/items/Item.h"

namespace Dolby::Comms
{
    /** An input channel of the master. */
    class InputChannelMaster : public ChannelItem<13, 2, 128>, public InputChannelCommon
    {
    public:
        /* Channels 0 to 127 are accepted and become the item's index. */
        explicit InputChannelMaster (std::uint64_t channel = 0) : ChannelItem<13, 2, 128> (channel) {}

        void serialize (Comms_Serialization::Archive& archive) override;
        bool equals (const Item& other) const override;
    };
}
