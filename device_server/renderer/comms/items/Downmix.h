/*
 * Declares the single downmix item, type id 3 and kind 1.
 */
#pragma once

#include "device_server/renderer/comms/items/Item.h"

#include <cstdint>
#include <optional>

namespace Dolby::Comms
{
    /** The renderer's downmix settings. */
    class Downmix : public SingleItem<3, 1>
    {
    public:
        std::optional<std::int64_t> samplePosition;
        /* New items start with 1 here and 3 below, while the sample position starts empty. */
        std::int32_t fiveToTwo { 1 };
        std::int32_t warpMode { 3 };

        void serialize (Comms_Serialization::Archive& archive) override;
        bool equals (const Item& other) const override;
    };
}
