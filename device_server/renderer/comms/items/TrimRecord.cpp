/*
 * Passes one trim record through an archive, for reading and writing alike, and compares two
 * records with a small tolerance on the levels.
 */
#include "device_server/renderer/comms/items/TrimRecord.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"

#include <cmath>

namespace Dolby::Comms
{
    void TrimRecord::serialize (Comms_Serialization::Archive& archive)
    {
        // The order is part of the format: a reading archive checks each key name as it comes, so
        // moving or renaming a line breaks reading of existing data.
        Comms_Serialization::field (archive, "Algorithm", algorithm);
        Comms_Serialization::field (archive, "CenterTrim", centerTrim);
        Comms_Serialization::field (archive, "HeightTrimInDb", heightTrimInDb);
        Comms_Serialization::field (archive, "SurroundTrimInDb", surroundTrimInDb);
        Comms_Serialization::field (archive, "FrontBackBalanceListener", frontBackBalanceListener);
        Comms_Serialization::field (archive, "FrontBackBalanceOverheadFloor", frontBackBalanceOverheadFloor);
    }

    bool TrimRecord::nearlyEquals (const TrimRecord& other) const noexcept
    {
        constexpr float tolerance = 1.1920929e-7f;
        // The difference is absolute and must stay strictly below the tolerance. Around -3.0
        // neighbouring floats already lie 2^-22 apart, so only identical values match there.
        const auto near = [] (float a, float b) { return std::fabs (a - b) < tolerance; };

        return algorithm == other.algorithm
            && near (centerTrim, other.centerTrim)
            && near (heightTrimInDb, other.heightTrimInDb)
            && near (surroundTrimInDb, other.surroundTrimInDb)
            && near (frontBackBalanceListener, other.frontBackBalanceListener)
            && near (frontBackBalanceOverheadFloor, other.frontBackBalanceOverheadFloor);
    }
}
