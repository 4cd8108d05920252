/*
 * Stores the same members as the plain binaural channel, but under a key of its own, and compares
 * master channels with one another.
 */
#include "device_server/renderer/comms/items/BinauralModeChannelMaster.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"

namespace Dolby::Comms
{
    void BinauralModeChannelMaster::serialize (Comms_Serialization::Archive& archive)
    {
        archive.key ("BinauralModeChannelMaster");
        serializeMembers (archive);
        archive.end();
    }

    bool BinauralModeChannelMaster::equals (const Item& other) const
    {
        // A BinauralModeChannel with the same index and values is rejected here too, since its
        // class differs.
        if (! sameClassAndIndex (other))
            return false;

        const auto& o = static_cast<const BinauralModeChannelMaster&> (other);
        return static_cast<const BinauralModeChannelCommon&> (*this) == static_cast<const BinauralModeChannelCommon&> (o);
    }
}
