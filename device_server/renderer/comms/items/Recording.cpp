/*
 * Archives the recording state with its optional nested range, and compares both.
 */
#include "device_server/renderer/comms/items/Recording.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"

namespace Dolby::Comms
{
    void Recording::serialize (Comms_Serialization::Archive& archive)
    {
        archive.key ("Recording");
        Comms_Serialization::field (archive, "RecordingState", recordingState);
        Comms_Serialization::field (archive, "BoundedRecording", boundedRecording);
        archive.end();
    }

    bool Recording::equals (const Item& other) const
    {
        if (! sameClassAndIndex (other))
            return false;

        const auto& o = static_cast<const Recording&> (other);
        // Two empty ranges are equal, but an empty one differs from a range that is set with
        // enabled false.
        return recordingState == o.recordingState && boundedRecording == o.boundedRecording;
    }
}
