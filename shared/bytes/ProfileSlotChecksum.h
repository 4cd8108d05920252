#pragma once

#include <cstddef>
#include <cstdint>

namespace tavra
{
    /** The checksum the TAVRA keeps of a profile slot's data (profile slot unit, selector 10): a CRC-32
        register (polynomial 0xEDB88320, starting at all ones) that the data bits enter at its top, least
        significant bit of each byte first, inverted at the end. Nothing is fed after the data, so it is
        not the common CRC-32. Header-only and without JUCE, so that the simulated driver computes it
        the way the device server checks it.
    */
    inline uint32_t profileSlotChecksum (const void* data, size_t size) noexcept
    {
        const auto* bytes = static_cast<const uint8_t*> (data);
        uint32_t r = 0xFFFFFFFF;

        for (size_t i = 0; i < size; ++i)
            for (int bit = 0; bit < 8; ++bit)
            {
                const auto out = r & 1;
                r = (r >> 1) | (uint32_t ((bytes[i] >> bit) & 1) << 31);

                if (out != 0)
                    r ^= 0xEDB88320;
            }

        return ~r;
    }
}
