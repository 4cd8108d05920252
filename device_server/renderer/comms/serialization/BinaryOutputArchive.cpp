/*
 * Writes tagged elements into a buffer the caller owns, in the layout BinaryInputArchive reads.
 * Space is claimed through reserve before bytes are stored, so a full buffer throws instead of
 * overrunning. Keys open scopes and values close them. As an example, the key "size" with a 32-bit
 * count takes 14 bytes: 1 + 4 + 4 for the key and 1 + 4 for the value.
 */
#include "device_server/renderer/comms/serialization/BinaryOutputArchive.h"
#include "device_server/renderer/comms/serialization/WireOrder.h"

#include <cstring>
#include <stdexcept>

namespace Dolby::Comms_Serialization
{
    BinaryOutputArchive::BinaryOutputArchive (std::uint8_t* buffer, std::size_t capacity, int byteOrder)
        : start (buffer), cursor (buffer), remaining (capacity), swap (wire::needsSwap (byteOrder))
    {
    }

    std::uint8_t* BinaryOutputArchive::reserve (std::size_t count)
    {
        // Throws with the cursor unmoved, but elements written earlier, and perhaps this one's
        // tag, stay in the buffer.
        if (count > remaining)
            throw std::runtime_error ("Dolby::Serialization::BinaryOutputArchive out of data");

        auto* reserved = cursor;
        cursor += count;
        remaining -= count;
        return reserved;
    }

    template <typename T>
    void BinaryOutputArchive::fixed (char tag, const T& v)
    {
        *reserve (1) = (std::uint8_t) tag;
        wire::store (reserve (sizeof (T)), v, swap);
        end();
    }

    void BinaryOutputArchive::counted (char tag, const void* bytes, std::size_t count)
    {
        *reserve (1) = (std::uint8_t) tag;
        // Leaves the scope count alone because keys use this too; the value functions call end
        // after it.
        wire::store (reserve (4), (std::uint32_t) count, swap);

        // An empty value may come with a null pointer, which memcpy must not be given.
        if (count > 0)
            std::memcpy (reserve (count), bytes, count);
    }

    void BinaryOutputArchive::end()
    {
        if (openScopes <= 0)
            throw std::runtime_error ("Dolby::Serialization::BinaryOutputArchive key-end pairing failed (missing key)");

        --openScopes;
    }

    void BinaryOutputArchive::value (ReferencedData& v)
    {
        counted ('o', v.data, v.size);
        end();
    }

    void BinaryOutputArchive::value (std::uint64_t& v)  { fixed ('U', v); }
    void BinaryOutputArchive::value (std::uint32_t& v)  { fixed ('u', v); }
    void BinaryOutputArchive::value (std::int64_t& v)   { fixed ('I', v); }
    void BinaryOutputArchive::value (std::int32_t& v)   { fixed ('i', v); }
    // Widened to 32 bits because the reader takes four bytes after this tag.
    void BinaryOutputArchive::value (bool& v)           { fixed ('b', (std::uint32_t) (v ? 1 : 0)); }
    void BinaryOutputArchive::value (double& v)         { fixed ('d', v); }
    void BinaryOutputArchive::value (float& v)          { fixed ('f', v); }

    void BinaryOutputArchive::value (std::string& v)
    {
        counted ('s', v.data(), v.size());
        end();
    }

    Archive& BinaryOutputArchive::key (const char* name)
    {
        // The name goes out without its terminating zero; the length marks its end.
        counted ('k', name, std::strlen (name));
        ++openScopes;
        return *this;
    }
}
