/*
 * Declares the one-instance item with type id 1 and kind 0.
 */
#pragma once

#include "device_server/renderer/comms/items/Item.h"

#include <cstdint>
#include <optional>

namespace Dolby::Comms
{
    /** The renderer's mutes, global dim and attenuation. */
    class Attenuation : public SingleItem<1, 0>
    {
    public:
        /* All three start empty, so a new item holds no values rather than zeros. */
        std::optional<std::int32_t> mutes;
        std::optional<bool> globalDim;
        std::optional<float> attenuationDbs;

        void serialize (Comms_Serialization::Archive& archive) override;
        bool equals (const Item& other) const override;
    };
}
