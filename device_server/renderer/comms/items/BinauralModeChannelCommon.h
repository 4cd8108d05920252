#pragma once

#include "device_server/renderer/comms/serialization/Archive.h"

#include <cstdint>
#include <optional>

namespace Dolby::Comms
{
    /** The members a binaural-mode channel shares with its master twin. */
    struct BinauralModeChannelCommon
    {
        std::optional<std::int64_t> samplePosition;
        std::int32_t value { 2 };

        /** The member pairs, in archive order. */
        void serializeMembers (Comms_Serialization::Archive& archive);

        bool operator== (const BinauralModeChannelCommon&) const = default;
    };
}
