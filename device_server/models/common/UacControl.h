#pragma once

#include "device_server/usb/uac/UacUnitBase.h"
#include "device_server/usb/uac/UacUnitControlId.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <source_location>

/** One control of an Audio Class entity as a device model addresses it: entity, control selector, channel.

    Reads say whether the device answered, so that a failed read leaves a parameter as it was; a failed
    read or write is logged as the calling model's " - USB Error: " line (its file and line), in the
    device's failure log, which counts repeats (a failed write is put back: see UsbAudioDevice):

        if (auto raw = UacControl (*unit, 7, channel).read32())
            gain->setValue (UacControl::fromFixedPoint (*raw), shared::ParameterModelBase::silent);

    Message thread only; every request is synchronous.
*/
class UacControl
{
public:
    UacControl (const UacLib::UacUnitBase& unit, std::uint8_t controlSelector, std::uint8_t channel) noexcept;

    /** unit id << 16 | selector << 8 | channel (8 bits): the key under which models file a control's
        parameter, and by which a change notification finds it.
    */
    static int makeKey (std::uint8_t unitId, std::uint8_t controlSelector, std::uint16_t channel) noexcept;
    static int makeKey (const UacLib::UacUnitControlId& id) noexcept;

    int getKey() const noexcept;

    /** GET CUR of 4 bytes, signed; empty when the request failed. */
    std::optional<std::int32_t> read32 (std::source_location caller = std::source_location::current()) const;

    /** GET CUR of 2 bytes, signed; empty when the request failed. */
    std::optional<std::int16_t> read16 (std::source_location caller = std::source_location::current()) const;

    /** GET CUR of 1 byte, unsigned; empty when the request failed. */
    std::optional<std::uint8_t> read8 (std::source_location caller = std::source_location::current()) const;

    /** SET CUR of 4, 2 or 1 bytes; false when the request failed. */
    bool write32 (std::int32_t value, std::source_location caller = std::source_location::current()) const;
    bool write16 (std::int16_t value, std::source_location caller = std::source_location::current()) const;
    bool write8 (std::uint8_t value, std::source_location caller = std::source_location::current()) const;

    /** SET CUR of the bytes as they stand (a text field); false when the request failed. */
    bool writeBytes (const juce::MemoryBlock& bytes, std::source_location caller = std::source_location::current()) const;

    /** Levels in dB (and times in ms) on USB: value × 256, halves away from zero; 0 for a non-finite value. */
    static std::int32_t toFixedPoint (double value) noexcept;

    /** A fixed-point value read back: raw ÷ 256. */
    static float fromFixedPoint (std::int32_t raw) noexcept;

    /** The low 16 bits of a value, signed (a level the device answers in 4 bytes). */
    static std::int16_t lowSigned16 (std::int32_t raw) noexcept;

    /** A level the device answers in 4 bytes, in dB: its low 16 bits, signed, ÷ 256. */
    static float levelFromDevice (std::int32_t raw) noexcept;

private:
    bool succeeded (UacLib::UacStatus status, const std::source_location& caller) const;

    /** The value a GET CUR request fills in, or nothing when it failed. */
    template <typename T, typename Request>
    std::optional<T> read (Request request, const std::source_location& caller) const;

    const UacLib::UacUnitBase& unit;
    std::uint8_t selector;
    std::uint8_t channel;
};
