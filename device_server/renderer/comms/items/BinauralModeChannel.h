/*
 * Joins the per-channel item base, with type id 2 and 128 channels, to the members shared with the
 * master twin.
 */
#pragma once

#include "device_server/renderer/comms/items/BinauralModeChannelCommon.h"
#include "device_server/renderer/comms/items/Item.h"

namespace Dolby::Comms
{
    /** A channel's binaural render mode. */
    class BinauralModeChannel : public ChannelItem<2, 1, 128>, public BinauralModeChannelCommon
    {
    public:
        /* Channel 127 is the last one accepted; 128 throws ChannelIndexOutOfRange. */
        explicit BinauralModeChannel (std::uint64_t channel = 0) : ChannelItem<2, 1, 128> (channel) {}

        void serialize (Comms_Serialization::Archive& archive) override;
        bool equals (const Item& other) const override;
    };
}
