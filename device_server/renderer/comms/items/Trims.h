/*
 * Declares an item that joins an optional sample position to a map of trim records under integer
 * keys.
 */
#pragma once

#include "device_server/renderer/comms/items/Item.h"
#include "device_server/renderer/comms/items/TrimRecord.h"

#include <cstdint>
#include <map>
#include <optional>

namespace Dolby::Comms
{
    /** The renderer's trims per speaker configuration. */
    class Trims : public SingleItem<10, 1>
    {
    public:
        Trims();

        std::optional<std::int64_t> samplePosition;
        /* Key order fixes the order of entries in the archive and lets equals walk two maps in
           step. */
        std::map<std::int32_t, TrimRecord> trimRecords;

        void serialize (Comms_Serialization::Archive& archive) override;
        bool equals (const Item& other) const override;
    };
}
