/*
 * Declares the single input source item, type id 7 and kind 0, starting at value 0.
 */
#pragma once

#include "device_server/renderer/comms/items/Item.h"

#include <cstdint>

namespace Dolby::Comms
{
    /** The renderer's input source. */
    class InputSource : public SingleItem<7, 0>
    {
    public:
        std::int32_t value { 0 };

        void serialize (Comms_Serialization::Archive& archive) override;
        bool equals (const Item& other) const override;
    };
}
