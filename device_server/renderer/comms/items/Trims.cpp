/*
 * Fills the default trims, moves them through an archive and compares them entry by entry.
 */
#include "device_server/renderer/comms/items/Trims.h"
#include "device_server/renderer/comms/serialization/ArchiveForms.h"

namespace Dolby::Comms
{
    Trims::Trims()
    {
        // These entries hold only until an archive is read, since reading a map clears it first.
        trimRecords[3] = { 0, 0.0f, -3.0f, -3.0f, 0.0f, 0.0f };
        trimRecords[4] = { 0, 0.0f, -3.0f, -3.0f, 0.0f, 0.0f };
        trimRecords[6] = { 0, 0.0f, -1.5f, -1.5f, 0.0f, 0.0f };
    }

    void Trims::serialize (Comms_Serialization::Archive& archive)
    {
        archive.key ("Trims");
        Comms_Serialization::field (archive, "SamplePosition", samplePosition);
        Comms_Serialization::field (archive, "TrimRecords", trimRecords);
        archive.end();
    }

    bool Trims::equals (const Item& other) const
    {
        if (! sameClassAndIndex (other))
            return false;

        // The cast relies on the class check above having passed.
        const auto& o = static_cast<const Trims&> (other);

        if (samplePosition != o.samplePosition || trimRecords.size() != o.trimRecords.size())
            return false;

        // Both maps iterate in ascending key order and have equal sizes here, so the two iterators
        // stay paired and end together.
        for (auto a = trimRecords.begin(), b = o.trimRecords.begin(); a != trimRecords.end(); ++a, ++b)
            if (a->first != b->first || ! a->second.nearlyEquals (b->second))
                return false;

        return true;
    }
}
