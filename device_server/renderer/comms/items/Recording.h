/*
 * Declares the single recording item, type id 15 and kind 0, with an optional sample range nested
 * in it.
 */
#pragma once

#include "device_server/renderer/comms/items/BoundedRecording.h"
#include "device_server/renderer/comms/items/Item.h"

#include <cstdint>
#include <optional>

namespace Dolby::Comms
{
    /** The renderer's recording state. */
    class Recording : public SingleItem<15, 0>
    {
    public:
        std::optional<std::int32_t> recordingState;
        /* Starts empty, which means no range at all. */
        std::optional<BoundedRecording> boundedRecording;

        void serialize (Comms_Serialization::Archive& archive) override;
        bool equals (const Item& other) const override;
    };
}
