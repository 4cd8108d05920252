/*
 * Archives the list of layout names, the active position and the switchable flag, and compares
 * items on all three.
 */
#include "device_server/renderer/comms/items/MonitoringSpeakerLayout.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"

namespace Dolby::Comms
{
    void MonitoringSpeakerLayout::serialize (Comms_Serialization::Archive& archive)
    {
        archive.key ("MonitoringSpeakerLayout");
        // The member keys start in lower case here, unlike those in Recording or Downmix.
        Comms_Serialization::field (archive, "availableLayouts", availableLayouts);
        Comms_Serialization::field (archive, "activeLayout", activeLayout);
        Comms_Serialization::field (archive, "isSwitchable", isSwitchable);
        archive.end();
    }

    bool MonitoringSpeakerLayout::equals (const Item& other) const
    {
        if (! sameClassAndIndex (other))
            return false;

        const auto& o = static_cast<const MonitoringSpeakerLayout&> (other);
        // The lists compare by order too, so the same names in another order make the items
        // unequal.
        return availableLayouts == o.availableLayouts && activeLayout == o.activeLayout && isSwitchable == o.isSwitchable;
    }
}
