/*
 * Archives the two binaural members for both channel items, which add their own key and end around
 * the call.
 */
#include "device_server/renderer/comms/items/BinauralModeChannelCommon.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"

namespace Dolby::Comms
{
    void BinauralModeChannelCommon::serializeMembers (Comms_Serialization::Archive& archive)
    {
        Comms_Serialization::field (archive, "SamplePosition", samplePosition);
        Comms_Serialization::field (archive, "Value", value);
    }
}
