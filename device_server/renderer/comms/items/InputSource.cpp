/*
 * Archives the input source as one integer under its key and compares two such items.
 */
#include "device_server/renderer/comms/items/InputSource.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"

namespace Dolby::Comms
{
    void InputSource::serialize (Comms_Serialization::Archive& archive)
    {
        archive.key ("InputSource");
        // The same call reads into value or writes it out, depending on the archive passed in.
        Comms_Serialization::field (archive, "Value", value);
        archive.end();
    }

    bool InputSource::equals (const Item& other) const
    {
        if (! sameClassAndIndex (other))
            return false;

        const auto& o = static_cast<const InputSource&> (other);
        return value == o.value;
    }
}
