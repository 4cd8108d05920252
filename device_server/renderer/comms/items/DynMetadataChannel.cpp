/*
 * Archives a channel's eight metadata members in a fixed order and compares them. Writing,
 * counting and reading run through the one serialize, so a member added there reaches all three,
 * but equals has its own list and must be extended separately.
 */
#include "device_server/renderer/comms/items/DynMetadataChannel.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"

namespace Dolby::Comms
{
    void DynMetadataChannel::serialize (Comms_Serialization::Archive& archive)
    {
        archive.key ("DynMetadataChannel");
        Comms_Serialization::field (archive, "SamplePosition", samplePosition);
        Comms_Serialization::field (archive, "X", x);
        Comms_Serialization::field (archive, "Y", y);
        Comms_Serialization::field (archive, "Z", z);
        Comms_Serialization::field (archive, "Size", size);
        Comms_Serialization::field (archive, "Snap", snap);
        Comms_Serialization::field (archive, "Zone", zone);
        Comms_Serialization::field (archive, "Elevation", elevation);
        archive.end();
    }

    bool DynMetadataChannel::equals (const Item& other) const
    {
        if (! sameClassAndIndex (other))
            return false;

        const auto& o = static_cast<const DynMetadataChannel&> (other);
        // Floats are compared exactly, so 0.5 and 0.5001 differ, and a member holding NaN makes an
        // item unequal even to itself.
        return samplePosition == o.samplePosition
            && x == o.x
            && y == o.y
            && z == o.z
            && size == o.size
            && snap == o.snap
            && zone == o.zone
            && elevation == o.elevation;
    }
}
