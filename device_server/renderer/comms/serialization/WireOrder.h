#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace Dolby::Comms_Serialization::wire
{
    /** True when the wire byte order number (1 little, 2 big) differs from this machine's. */
    inline bool needsSwap (int byteOrder) noexcept
    {
        const auto hostOrder = std::endian::native == std::endian::little ? 1 : 2;
        return byteOrder != hostOrder;
    }

    /** Copies a value of N bytes, reversed when asked. */
    template <typename T>
    void store (std::uint8_t* out, const T& value, bool swap) noexcept
    {
        std::memcpy (out, &value, sizeof (T));

        if (swap)
            std::reverse (out, out + sizeof (T));
    }

    template <typename T>
    T load (const std::uint8_t* in, bool swap) noexcept
    {
        std::uint8_t bytes[sizeof (T)];
        std::memcpy (bytes, in, sizeof (T));

        if (swap)
            std::reverse (bytes, bytes + sizeof (T));

        T value;
        std::memcpy (&value, bytes, sizeof (T));
        return value;
    }
}
