/*
 * Declares the single frame rate item, type id 5 and kind 2.
 */
#pragma once

#include "device_server/renderer/comms/items/Item.h"

#include <cstdint>

namespace Dolby::Comms
{
    /** The session's frame rate. */
    class FrameRate : public SingleItem<5, 2>
    {
    public:
        /* Not optional: an untouched item carries 1. */
        std::int32_t value { 1 };

        void serialize (Comms_Serialization::Archive& archive) override;
        bool equals (const Item& other) const override;
    };
}
