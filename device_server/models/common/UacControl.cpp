/*
 * Wraps a unit's status-code transfers so that callers get an optional value or a bool, and
 * converts between dB and the device's fixed-point numbers. The status of each transfer passes
 * through succeeded, which logs a failure under the source position of the calling model. That
 * position comes from the defaulted caller argument, which is evaluated at the call site. The
 * object holds only a reference to the unit, which must outlive it.
 */
#include "device_server/models/common/UacControl.h"

#include <algorithm>
#include <cmath>

UacControl::UacControl (const UacLib::UacUnitBase& u, std::uint8_t controlSelector, std::uint8_t channelNumber) noexcept
    : unit (u), selector (controlSelector), channel (channelNumber)
{
}

int UacControl::makeKey (std::uint8_t unitId, std::uint8_t controlSelector, std::uint16_t channelNumber) noexcept
{
    // Unit 10, selector 7, channel 2 gives 0x0A0702. The channel is cut to 8 bits, so 0x102 would
    // produce the same key as 2; a caller with 16-bit channels has to rule out wider ones first,
    // as UacControlMap::find does.
    return (int (unitId) << 16) | (int (controlSelector) << 8) | (channelNumber & 0xff);
}

int UacControl::makeKey (const UacLib::UacUnitControlId& id) noexcept
{
    return makeKey (id.unitId, id.controlSelector, id.channel);
}

int UacControl::getKey() const noexcept
{
    return makeKey (unit.getId(), selector, channel);
}

bool UacControl::succeeded (UacLib::UacStatus status, const std::source_location& caller) const
{
    if (status == UacLib::statusOk)
        return true;

    UacLib::logUsbError (unit.getDeviceHandle(), caller.file_name(), int (caller.line()), status);
    return false;
}

// The caller has no default here on purpose: one taken at this level would log this file instead
// of the model. T is named by each public read, as it cannot be deduced from the request.
template <typename T, typename Request>
std::optional<T> UacControl::read (Request request, const std::source_location& caller) const
{
    T value {};

    if (! succeeded (request (value), caller))
        return std::nullopt;

    return value;
}

std::optional<std::int32_t> UacControl::read32 (std::source_location caller) const
{
    return read<std::int32_t> ([this] (std::int32_t& v) { return unit.getCur32 (selector, channel, v); }, caller);
}

std::optional<std::int16_t> UacControl::read16 (std::source_location caller) const
{
    return read<std::int16_t> ([this] (std::int16_t& v) { return unit.getCur16 (selector, channel, v); }, caller);
}

std::optional<std::uint8_t> UacControl::read8 (std::source_location caller) const
{
    return read<std::uint8_t> ([this] (std::uint8_t& v) { return unit.getCur8 (selector, channel, v); }, caller);
}

bool UacControl::write32 (std::int32_t value, std::source_location caller) const
{
    return succeeded (unit.setCur32 (selector, channel, value), caller);
}

bool UacControl::write16 (std::int16_t value, std::source_location caller) const
{
    return succeeded (unit.setCur16 (selector, channel, value), caller);
}

bool UacControl::write8 (std::uint8_t value, std::source_location caller) const
{
    return succeeded (unit.setCur8 (selector, channel, value), caller);
}

bool UacControl::writeBytes (const juce::MemoryBlock& bytes, std::source_location caller) const
{
    return succeeded (unit.setCurBytes (selector, channel, bytes.getData(), bytes.getSize()), caller);
}

std::int32_t UacControl::toFixedPoint (double value) noexcept
{
    // Must come before the clamp, which lets NaN through, and converting NaN to an integer is
    // undefined. The clamp then works in double, before the cast: -6.5 becomes -1664, while a huge
    // value stops at 2147483647.
    if (! std::isfinite (value))
        return 0;

    // std::round takes halves away from zero.
    return std::int32_t (std::clamp (std::round (value * 256.0), -2147483648.0, 2147483647.0));
}

float UacControl::fromFixedPoint (std::int32_t raw) noexcept
{
    return float (raw / 256.0);
}

std::int16_t UacControl::lowSigned16 (std::int32_t raw) noexcept
{
    // Drops the upper half, so it does not matter whether the device extended the sign: 0x0000FF00
    // and 0xFFFFFF00 both give -256, which is -1 dB after levelFromDevice divides by 256.
    return std::int16_t (std::uint16_t (raw & 0xffff));
}

float UacControl::levelFromDevice (std::int32_t raw) noexcept
{
    return fromFixedPoint (lowSigned16 (raw));
}
