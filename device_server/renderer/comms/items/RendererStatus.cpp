/*
 * Archives the engine and master members under the key RendererStatus, and compares two status
 * items by them.
 */
#include "device_server/renderer/comms/items/RendererStatus.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"

namespace Dolby::Comms
{
    void RendererStatus::serialize (Comms_Serialization::Archive& archive)
    {
        archive.key ("RendererStatus");
        Comms_Serialization::field (archive, "Engine", engine);
        Comms_Serialization::field (archive, "Master", master);
        archive.end();
    }

    bool RendererStatus::equals (const Item& other) const
    {
        if (! sameClassAndIndex (other))
            return false;

        // The class check above makes this cast valid. A new member has to join the comparison
        // below as well as serialize.
        const auto& o = static_cast<const RendererStatus&> (other);
        return engine == o.engine
            && master == o.master;
    }
}
