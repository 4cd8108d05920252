/*
 * Archives the downmix item as a sample position followed by two integer modes, and tests two
 * items for equal content.
 */
#include "device_server/renderer/comms/items/Downmix.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"

namespace Dolby::Comms
{
    void Downmix::serialize (Comms_Serialization::Archive& archive)
    {
        archive.key ("Downmix");
        Comms_Serialization::field (archive, "SamplePosition", samplePosition);
        Comms_Serialization::field (archive, "FiveToTwo", fiveToTwo);
        Comms_Serialization::field (archive, "WarpMode", warpMode);
        archive.end();
    }

    bool Downmix::equals (const Item& other) const
    {
        if (! sameClassAndIndex (other))
            return false;

        // Valid because the check above has proved that the other item is of this item's class.
        const auto& o = static_cast<const Downmix&> (other);
        return samplePosition == o.samplePosition
            && fiveToTwo == o.fiveToTwo
            && warpMode == o.warpMode;
    }
}
