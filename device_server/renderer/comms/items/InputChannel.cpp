/*
 * Archives the shared input channel members under the key InputChannel and compares two such
 * items.
 */
#include "device_server/renderer/comms/items/InputChannel.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"

namespace Dolby::Comms
{
    void InputChannel::serialize (Comms_Serialization::Archive& archive)
    {
        archive.key ("InputChannel");
        // The member list lives in InputChannelCommon, so a change there alters InputChannelMaster
        // as well.
        serializeMembers (archive);
        archive.end();
    }

    bool InputChannel::equals (const Item& other) const
    {
        if (! sameClassAndIndex (other))
            return false;

        const auto& o = static_cast<const InputChannel&> (other);
        return static_cast<const InputChannelCommon&> (*this) == static_cast<const InputChannelCommon&> (o);
    }
}
