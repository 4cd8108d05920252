/*
 * Declares an item of two 32-bit integers, both zero until assigned, that an archive can read or
 * write and that compares with other items.
 */
#pragma once

#include "device_server/renderer/comms/items/Item.h"

#include <cstdint>

namespace Dolby::Comms
{
    /** The renderer engine's status. */
    class RendererStatus : public SingleItem<12, 2>
    {
    public:
        std::int32_t engine { 0 };
        std::int32_t master { 0 };

        void serialize (Comms_Serialization::Archive& archive) override;
        bool equals (const Item& other) const override;
    };
}
