#include "device_server/models/common/FilterRecord.h"

#include "device_server/models/common/UacControl.h"

#include <algorithm>
#include <limits>

FilterRecord FilterRecord::fromBand (int type, int frequencyHz, float gainDb, float q, std::uint8_t reserved)
{
    FilterRecord record;
    record.type = (std::uint8_t) type;
    record.reserved = reserved;
    record.frequency = (std::uint16_t) (frequencyHz & 0xffff);
    record.gain = toFixedPoint (gainDb);
    record.q = toFixedPoint (q);
    return record;
}

FilterRecord FilterRecord::fromBytes (const std::uint8_t* bytes) noexcept
{
    FilterRecord record;
    record.type = bytes[0];
    record.reserved = bytes[1];
    record.frequency = (std::uint16_t) (bytes[2] | bytes[3] << 8);
    record.gain = (std::int16_t) (std::uint16_t) (bytes[4] | bytes[5] << 8);
    record.q = (std::int16_t) (std::uint16_t) (bytes[6] | bytes[7] << 8);
    return record;
}

std::array<std::uint8_t, FilterRecord::size> FilterRecord::toBytes() const noexcept
{
    const auto g = (std::uint16_t) gain, qq = (std::uint16_t) q;
    return { type, reserved,
             (std::uint8_t) (frequency & 0xff), (std::uint8_t) (frequency >> 8),
             (std::uint8_t) (g & 0xff), (std::uint8_t) (g >> 8),
             (std::uint8_t) (qq & 0xff), (std::uint8_t) (qq >> 8) };
}

std::int16_t FilterRecord::toFixedPoint (double value) noexcept
{
    constexpr std::int32_t lowest = std::numeric_limits<std::int16_t>::min(), highest = std::numeric_limits<std::int16_t>::max();
    return (std::int16_t) std::clamp (UacControl::toFixedPoint (value), lowest, highest);
}
