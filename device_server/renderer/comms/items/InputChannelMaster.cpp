/*
 * Puts the shared input channel members under the key InputChannelMaster and compares master
 * channels with one another.
 */
#include "device_server/renderer/comms/items/InputChannelMaster.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"

namespace Dolby::Comms
{
    void InputChannelMaster::serialize (Comms_Serialization::Archive& archive)
    {
        archive.key ("InputChannelMaster");
        serializeMembers (archive);
        archive.end();
    }

    bool InputChannelMaster::equals (const Item& other) const
    {
        // An InputChannel with equal members stops here, as does a master channel with another
        // index.
        if (! sameClassAndIndex (other))
            return false;

        const auto& o = static_cast<const InputChannelMaster&> (other);
        return static_cast<const InputChannelCommon&> (*this) == static_cast<const InputChannelCommon&> (o);
    }
}
