/*
 * Archives the six input channel members for InputChannel and InputChannelMaster, whose serialize
 * methods supply the surrounding key and end. Reordering the calls changes the layout of both.
 */
#include "device_server/renderer/comms/items/InputChannelCommon.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"

namespace Dolby::Comms
{
    void InputChannelCommon::serializeMembers (Comms_Serialization::Archive& archive)
    {
        Comms_Serialization::field (archive, "Role", role);
        // Empty until set, like the next two, while role has a value from the start.
        Comms_Serialization::field (archive, "BedChannelID", bedChannelID);
        Comms_Serialization::field (archive, "BedFormat", bedFormat);
        Comms_Serialization::field (archive, "ObjectGrouping", objectGrouping);
        Comms_Serialization::field (archive, "Description", description);
        Comms_Serialization::field (archive, "Group", group);
    }
}
