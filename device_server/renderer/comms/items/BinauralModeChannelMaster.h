/*
 * Declares the master counterpart of the binaural channel: type id 14 and kind 2 instead of 2 and
 * 1, with the same 128 channels.
 */
#pragma once

#include "device_server/renderer/comms/items/BinauralModeChannelCommon.h"
#include "device_server/renderer/comms/items/Item.h"

namespace Dolby::Comms
{
    /** A master channel's binaural render mode. */
    class BinauralModeChannelMaster : public ChannelItem<14, 2, 128>, public BinauralModeChannelCommon
    {
    public:
        /* The base constructor checks the range and then sets index. */
        explicit BinauralModeChannelMaster (std::uint64_t channel = 0) : ChannelItem<14, 2, 128> (channel) {}

        void serialize (Comms_Serialization::Archive& archive) override;
        bool equals (const Item& other) const override;
    };
}
