/*
 * Archives the frame rate item's one integer and compares items by class, index and that value.
 */
#include "device_server/renderer/comms/items/FrameRate.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"

namespace Dolby::Comms
{
    void FrameRate::serialize (Comms_Serialization::Archive& archive)
    {
        archive.key ("FrameRate");
        Comms_Serialization::field (archive, "Value", value);
        archive.end();
    }

    bool FrameRate::equals (const Item& other) const
    {
        // Rejects other item classes first, which makes the cast below valid.
        if (! sameClassAndIndex (other))
            return false;

        const auto& o = static_cast<const FrameRate&> (other);
        return value == o.value;
    }
}
