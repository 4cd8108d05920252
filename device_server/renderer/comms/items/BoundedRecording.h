#pragma once

#include "device_server/renderer/comms/serialization/Archive.h"

#include <cstdint>
#include <optional>

namespace Dolby::Comms
{
    /** A recording limited to a range of samples, nested in Recording. */
    struct BoundedRecording
    {
        bool enabled = false;
        std::optional<std::uint64_t> inSamplePosition;
        std::optional<std::uint64_t> outSamplePosition;

        /** The member pairs, in archive order. */
        void serialize (Comms_Serialization::Archive& archive);

        bool operator== (const BoundedRecording&) const = default;
    };
}
