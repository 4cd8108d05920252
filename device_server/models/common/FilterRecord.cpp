/*
 * Packs one filter band into a little-endian record and back: type, reserved, then 16-bit
 * frequency, gain and q at offsets 2, 4 and 6.
 */
#include "device_server/models/common/FilterRecord.h"

#include "device_server/models/common/UacControl.h"
#include "shared/bytes/LittleEndian.h"

#include <algorithm>
#include <limits>

FilterRecord FilterRecord::fromBand (int type, int frequencyHz, float gainDb, float q, std::uint8_t reserved)
{
    FilterRecord record;
    record.type = (std::uint8_t) type;
    record.reserved = reserved;
    // Keeps the low 16 bits without clamping: 70000 would become 4464.
    record.frequency = (std::uint16_t) (frequencyHz & 0xffff);
    record.gain = toFixedPoint (gainDb);
    record.q = toFixedPoint (q);
    return record;
}

FilterRecord FilterRecord::fromBytes (const std::uint8_t* bytes) noexcept
{
    namespace le = tavra::littleEndian;

    // Reads eight bytes unchecked, so the caller must supply that many.
    FilterRecord record;
    record.type = bytes[0];
    record.reserved = bytes[1];
    record.frequency = le::get<std::uint16_t> (bytes + 2);
    record.gain = le::get<std::int16_t> (bytes + 4);
    record.q = le::get<std::int16_t> (bytes + 6);
    return record;
}

std::array<std::uint8_t, FilterRecord::size> FilterRecord::toBytes() const noexcept
{
    namespace le = tavra::littleEndian;

    std::array<std::uint8_t, size> bytes { type, reserved };
    // 1000 Hz (0x03E8) is stored as E8 03.
    le::put (bytes.data() + 2, frequency);
    le::put (bytes.data() + 4, gain);
    le::put (bytes.data() + 6, q);
    return bytes;
}

std::int16_t FilterRecord::toFixedPoint (double value) noexcept
{
    constexpr std::int32_t lowest = std::numeric_limits<std::int16_t>::min(), highest = std::numeric_limits<std::int16_t>::max();
    // Clamps while still 32 bits wide, before narrowing: a fixed-point 40000 becomes 32767, where
    // a bare cast would wrap to -25536 and flip the sign.
    return (std::int16_t) std::clamp (UacControl::toFixedPoint (value), lowest, highest);
}
