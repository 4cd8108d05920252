#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/** One filter record of a room-correction DSP, as both products keep it: 8 bytes, little-endian
    {type, reserved, frequency in Hz (unsigned), gain in dB × 256 (signed), Q × 256 (signed)}.

    The bands of the EQ and the sections of the crossovers share the layout; the products differ only
    in the reserved byte they write.
*/
struct FilterRecord
{
    static constexpr std::size_t size = 8;

    /** q of the two second-order sections of a fourth-order Butterworth crossover (Q 0.543 and 1.305). */
    static constexpr std::int16_t crossoverQ1 = 139, crossoverQ2 = 334;

    std::uint8_t type = 11;
    std::uint8_t reserved = 0;
    std::uint16_t frequency = 0;
    std::int16_t gain = 0;
    std::int16_t q = 0;

    /** A band's record: the frequency's low 16 bits, gain and Q as rnd (x × 256). */
    static FilterRecord fromBand (int type, int frequencyHz, float gainDb, float q, std::uint8_t reserved);

    /** Reads a record from 8 bytes. */
    static FilterRecord fromBytes (const std::uint8_t* bytes) noexcept;

    std::array<std::uint8_t, size> toBytes() const noexcept;

    float getGainDb() const noexcept   { return (float) gain / 256.0f; }
    float getQ() const noexcept        { return (float) q / 256.0f; }

    /** rnd (x × 256), halves away from zero, held to the 16-bit field (never wrapped); 0 when not finite. */
    static std::int16_t toFixedPoint (double value) noexcept;

    bool operator== (const FilterRecord&) const = default;
};
