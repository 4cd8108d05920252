#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

/** Values in USB requests, descriptors and replies are little-endian, whatever the host's order. These
    helpers are the one way the USB layers, the device models and the simulated driver pack and unpack
    them. Header-only and without JUCE, so that the simulated driver can use them too.
*/
namespace tavra::littleEndian
{
    /** Writes the lowest `size` bytes of the value, least significant first (two's complement for
        negative values); bytes beyond the eighth are 0.
    */
    inline void write (uint8_t* bytes, uint64_t value, size_t size) noexcept
    {
        for (size_t i = 0; i < size; ++i)
            bytes[i] = i < 8 ? uint8_t (value >> (8 * i)) : uint8_t (0);
    }

    /** Reads a value of `size` bytes, least significant first; bytes beyond the eighth are ignored. */
    inline uint64_t read (const uint8_t* bytes, size_t size) noexcept
    {
        uint64_t value = 0;

        for (size_t i = 0; i < size && i < 8; ++i)
            value |= uint64_t (bytes[i]) << (8 * i);

        return value;
    }

    /** The same, sign-extended from the top bit of its last byte. */
    inline int64_t readSigned (const uint8_t* bytes, size_t size) noexcept
    {
        auto value = read (bytes, size);

        if (size > 0 && size < 8 && (bytes[size - 1] & 0x80) != 0)
            value |= ~uint64_t (0) << (8 * size);

        return int64_t (value);
    }

    template <typename Int>
    void put (uint8_t* bytes, Int value) noexcept
    {
        static_assert (std::is_integral_v<Int>);
        write (bytes, uint64_t (static_cast<std::make_unsigned_t<Int>> (value)), sizeof (Int));
    }

    template <typename Int>
    Int get (const uint8_t* bytes) noexcept
    {
        static_assert (std::is_integral_v<Int>);
        return static_cast<Int> (static_cast<std::make_unsigned_t<Int>> (read (bytes, sizeof (Int))));
    }
}
