/*
 * Turns items into big-endian bytes and back by running each class's serialize against one of
 * three archives: one that counts, one that writes and one that reads.
 */
#include "device_server/renderer/comms/items/Item.h"
#include "device_server/renderer/comms/serialization/BinaryInputArchive.h"
#include "device_server/renderer/comms/serialization/BinaryOutputArchive.h"
#include "device_server/renderer/comms/serialization/BinarySizeCalculator.h"

namespace Dolby::Comms
{
    using namespace Dolby::Comms_Serialization;

    // serialize is one function for reading and writing, so it takes the item as writable; writing and
    // counting only read it.
    std::size_t Item::serializedSize() const
    {
        BinarySizeCalculator counter;
        const_cast<Item*> (this)->serialize (counter);
        return counter.getSize();
    }

    bool Item::writeTo (std::uint8_t* buffer, std::size_t size) const
    {
        BinaryOutputArchive archive (buffer, size, bigEndian);
        const_cast<Item*> (this)->serialize (archive);
        // Failure comes as an exception, so a normal return always gives true.
        return true;
    }

    std::vector<std::uint8_t> Item::toBytes() const
    {
        // Counting first gives the buffer its exact size; this holds only while serialize visits
        // the same members in both passes.
        std::vector<std::uint8_t> bytes (serializedSize());
        writeTo (bytes.data(), bytes.size());
        return bytes;
    }

    bool Item::readFrom (const std::uint8_t* blob, std::size_t size)
    {
        BinaryInputArchive archive (blob, size, bigEndian);
        // Fills an item of the right class that already exists, for instance one made by
        // Factory::create.
        serialize (archive);
        return true;
    }
}
