#pragma once

#include "device_server/renderer/comms/serialization/Archive.h"

#include <cstdint>

namespace Dolby::Comms
{
    /** One speaker configuration's trims and balances, the value type of Trims' map. */
    struct TrimRecord
    {
        std::int32_t algorithm = 0;
        float centerTrim = 0.0f;
        float heightTrimInDb = 0.0f;
        float surroundTrimInDb = 0.0f;
        float frontBackBalanceListener = 0.0f;
        float frontBackBalanceOverheadFloor = 0.0f;

        /** The member pairs, in archive order. */
        void serialize (Comms_Serialization::Archive& archive);

        /** Algorithm exactly, the five levels within 2^-23. */
        bool nearlyEquals (const TrimRecord& other) const noexcept;
    };
}
