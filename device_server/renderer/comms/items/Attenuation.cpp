/*
 * Archives three optional members under the key Attenuation and compares them for equality. The
 * same serialize serves reading, writing and counting, so its order is the wire order.
 */
#include "device_server/renderer/comms/items/Attenuation.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"

namespace Dolby::Comms
{
    void Attenuation::serialize (Comms_Serialization::Archive& archive)
    {
        archive.key ("Attenuation");
        Comms_Serialization::field (archive, "Mutes", mutes);
        Comms_Serialization::field (archive, "GlobalDim", globalDim);
        Comms_Serialization::field (archive, "AttenuationDbs", attenuationDbs);
        archive.end();
    }

    bool Attenuation::equals (const Item& other) const
    {
        if (! sameClassAndIndex (other))
            return false;

        const auto& o = static_cast<const Attenuation&> (other);
        // An empty optional differs from a set one, so an absent globalDim is not equal to false.
        return mutes == o.mutes
            && globalDim == o.globalDim
            && attenuationDbs == o.attenuationDbs;
    }
}
