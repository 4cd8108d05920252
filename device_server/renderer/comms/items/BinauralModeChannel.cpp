/*
 * Wraps the shared binaural members in the key BinauralModeChannel, and compares two channels by
 * class, index and those members.
 */
#include "device_server/renderer/comms/items/BinauralModeChannel.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"

namespace Dolby::Comms
{
    void BinauralModeChannel::serialize (Comms_Serialization::Archive& archive)
    {
        archive.key ("BinauralModeChannel");
        serializeMembers (archive);
        archive.end();
    }

    bool BinauralModeChannel::equals (const Item& other) const
    {
        if (! sameClassAndIndex (other))
            return false;

        const auto& o = static_cast<const BinauralModeChannel&> (other);
        // The casts pick the shared struct's defaulted comparison; index is not part of it and was
        // checked above.
        return static_cast<const BinauralModeChannelCommon&> (*this) == static_cast<const BinauralModeChannelCommon&> (o);
    }
}
