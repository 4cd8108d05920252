/*
 * Reads a blob strictly in the order the caller asks for. Each element starts with a one-byte tag;
 * keys, strings and opaque data then carry a four-byte length and their bytes, other values a
 * fixed number of bytes. All reading goes through take, which checks the bounds and moves the
 * cursor. A key opens a scope and a value closes it, so a value without an open key fails.
 */
#include "device_server/renderer/comms/serialization/BinaryInputArchive.h"
#include "device_server/renderer/comms/serialization/WireOrder.h"
#include "shared/network/messages/ReceivedText.h"

#include <cstring>
#include <stdexcept>

namespace Dolby::Comms_Serialization
{
    namespace
    {
        [[noreturn]] void fail (const std::string& what)
        {
            throw std::runtime_error ("Dolby::Serialization::BinaryInputArchive " + what);
        }
    }

    BinaryInputArchive::BinaryInputArchive (const std::uint8_t* data, std::size_t size, int byteOrder)
        : start (data), cursor (data), remaining (size), swap (wire::needsSwap (byteOrder))
    {
        if (size > maxArchiveBytes)
            fail ("too large");
    }

    const std::uint8_t* BinaryInputArchive::take (std::size_t count)
    {
        // Compares counts rather than pointers, so a huge count can't wrap round. Nothing moves
        // when the check fails.
        if (count > remaining)
            fail ("out of data");

        const auto* taken = cursor;
        cursor += count;
        remaining -= count;
        return taken;
    }

    void BinaryInputArchive::expectTag (char tag)
    {
        if ((char) *take (1) != tag)
            fail ("type mismatch");
    }

    std::uint32_t BinaryInputArchive::length()
    {
        // A negative length counts as more than remains.
        const auto declared = wire::load<std::int32_t> (take (4), swap);

        // The four length bytes are already taken, so this compares with what follows them: a
        // declared 9 with 5 bytes left fails before anything is copied.
        if (declared < 0 || (std::size_t) declared > remaining)
            fail ("out of data");

        return (std::uint32_t) declared;
    }

    template <typename T>
    T BinaryInputArchive::fixed (char tag)
    {
        expectTag (tag);
        const auto v = wire::load<T> (take (sizeof (T)), swap);
        // Closes the scope of the key before this value, so callers of a plain value must not call
        // end themselves.
        end();
        return v;
    }

    void BinaryInputArchive::end()
    {
        if (openScopes <= 0)
            fail ("key-end pairing failed (missing key)");

        --openScopes;
    }

    void BinaryInputArchive::value (ReferencedData& v)
    {
        expectTag ('o');
        const auto n = length();

        // The caller's buffer holds exactly v.size bytes, so a different length is refused before
        // the copy.
        if (n != v.size)
            throw std::runtime_error ("ReferencedData size mismatch");

        std::memcpy (v.data, take (n), n);
        end();
    }

    void BinaryInputArchive::value (std::uint64_t& v)   { v = fixed<std::uint64_t> ('U'); }
    void BinaryInputArchive::value (std::uint32_t& v)   { v = fixed<std::uint32_t> ('u'); }
    void BinaryInputArchive::value (std::int64_t& v)    { v = fixed<std::int64_t> ('I'); }
    void BinaryInputArchive::value (std::int32_t& v)    { v = fixed<std::int32_t> ('i'); }
    // Travels as a 32-bit number under its own tag; anything but zero reads as true.
    void BinaryInputArchive::value (bool& v)            { v = fixed<std::uint32_t> ('b') != 0; }
    void BinaryInputArchive::value (double& v)          { v = fixed<double> ('d'); }
    void BinaryInputArchive::value (float& v)           { v = fixed<float> ('f'); }

    void BinaryInputArchive::value (std::string& v)
    {
        expectTag ('s');
        const auto n = length();
        const auto* bytes = take (n);
        // Built from the length, so zero bytes inside the string are kept.
        v.assign (reinterpret_cast<const char*> (bytes), n);
        end();
    }

    Archive& BinaryInputArchive::key (const char* name)
    {
        expectTag ('k');
        const auto n = length();
        const std::string read (reinterpret_cast<const char*> (take (n)), n);

        if (read != name)
        {
            // The name read comes from the peer: only its cleaned form goes into a text that is logged.
            const auto shown = maronel::network::cleanPeerName (maronel::network::decodeReceivedUtf8 (read.data(), read.size()));
            fail ("key mismatch " + shown.toStdString() + " vs " + name);
        }

        // Up to 32 scopes may be open at once; a key that would open the 33rd fails.
        if (openScopes >= maxOpenScopes)
            fail ("nesting too deep");

        ++openScopes;
        return *this;
    }
}
