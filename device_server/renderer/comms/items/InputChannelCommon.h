#pragma once

#include "device_server/renderer/comms/serialization/Archive.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Dolby::Comms
{
    /** The members an input channel shares with its master twin. */
    struct InputChannelCommon
    {
        std::int32_t role { 0 };
        std::optional<std::int32_t> bedChannelID;
        std::optional<std::int32_t> bedFormat;
        std::optional<std::int32_t> objectGrouping;
        std::string description;
        std::string group;

        /** The member pairs, in archive order. */
        void serializeMembers (Comms_Serialization::Archive& archive);

        bool operator== (const InputChannelCommon&) const = default;
    };
}
