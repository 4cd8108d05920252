/*
 * Archives the three members of the range without a key or end of its own, since Recording passes
 * the struct as one of its fields.
 */
#include "device_server/renderer/comms/items/BoundedRecording.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"

namespace Dolby::Comms
{
    void BoundedRecording::serialize (Comms_Serialization::Archive& archive)
    {
        Comms_Serialization::field (archive, "Enabled", enabled);
        Comms_Serialization::field (archive, "InSamplePosition", inSamplePosition);
        Comms_Serialization::field (archive, "OutSamplePosition", outSamplePosition);
    }
}
