/*
 * Declares the per-channel metadata item, type id 4 and kind 1, with 128 channels and defaults for
 * all but the sample position.
 */
#pragma once

#include "device_server/renderer/comms/items/Item.h"

#include <cstdint>
#include <optional>

namespace Dolby::Comms
{
    /** A channel's dynamic object metadata. */
    class DynMetadataChannel : public ChannelItem<4, 1, 128>
    {
    public:
        explicit DynMetadataChannel (std::uint64_t channel = 0) : ChannelItem<4, 1, 128> (channel) {}

        std::optional<std::uint64_t> samplePosition;
        /* Set by default rather than empty, so a new item differs from one whose x was cleared. */
        std::optional<float> x { 0.5f };
        std::optional<float> y { 0.5f };
        std::optional<float> z { 0.0f };
        std::optional<float> size { 0.0f };
        std::optional<std::int32_t> snap { 0 };
        /* The one member that cannot be absent. */
        std::int32_t zone { 0 };
        std::optional<std::int32_t> elevation { 1 };

        void serialize (Comms_Serialization::Archive& archive) override;
        bool equals (const Item& other) const override;
    };
}
