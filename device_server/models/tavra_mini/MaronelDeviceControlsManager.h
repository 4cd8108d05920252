#pragma once

#include "device_server/usb/vendor/MaronelDevice.h"
#include "shared/model/values/RefusalListener.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/** The one path from the TAVRA Mini's models to their device.

    A parameter is addressed by (type, instance, parameter id); its packed form, packId, is both the id of
    the device's change records and the key under which the models keep their parameters. Every request is
    guarded: a failure of the device layer goes to the error handler (with the device and the exception) and
    the operation returns its neutral result, so no exception ever reaches a model. Without a device every
    operation does nothing and returns its neutral result, and nothing is reported.

    The plain reads (getParameterValue, ...16, ...32) return 0 on failure, which a model cannot tell from
    a real 0. Read-backs use readValue instead, which says whether the device answered, so that a failed read
    leaves the parameter as it was:

        if (auto raw = controls.readValue (id, MaronelDeviceControlsManager::ValueWidth::bits32))
            trim->setValue (MaronelDeviceControlsManager::fromFixedPoint (MaronelDeviceControlsManager::lowSigned16 (*raw)),
                            shared::ParameterModelBase::silent);

    A failed write (a parameter or a command) also marks the change being made as refused (see
    shared::WriteRefusalScope), for the refusal listener, so that the parameter goes back to what the
    device holds; the writes say whether the device took them.

    Message thread only; nothing is locked and every request is synchronous.
*/
class MaronelDeviceControlsManager
{
public:
    using ErrorHandler = std::function<void (MaronelDevices::MaronelDevice*, const std::exception&)>;

    /** device may be null (then nothing is ever sent); onError is called for every failed request. */
    MaronelDeviceControlsManager (MaronelDevices::MaronelDevice* device, ErrorHandler onError);

    MaronelDevices::MaronelDevice* getDevice() const noexcept { return device; }

    /** Who hears of the refused writes (the device's notice); may be null. */
    void setRefusalListener (shared::RefusalListener* listener) noexcept { refusalListener = listener; }

    //==============================================================================
    /** type << 16 | parameter id << 8 | instance: the master volume (5, 3, 0) is 0x50300. */
    static int packId (std::uint8_t type, std::uint8_t parameterId, std::uint8_t instance) noexcept;

    struct Address
    {
        std::uint8_t type = 0, parameterId = 0, instance = 0;
        bool operator== (const Address&) const = default;
    };

    static Address unpackId (int packedId) noexcept;

    //==============================================================================
    enum class ValueWidth
    {
        bits8,  // one byte, unsigned
        bits16, // two bytes, unsigned, little-endian
        bits32  // four bytes, signed, little-endian
    };

    /** Reads the parameter at a packed address. Empty when there is no device, the request failed (reported
        to the error handler) or the device sent fewer bytes than the width. */
    std::optional<std::int32_t> readValue (int packedId, ValueWidth width);

    /** Writes a value as 4 bytes, little-endian (on/off, index and fixed-point values). */
    bool writeValue (int packedId, std::int32_t value);

    /** Writes one byte (the few parameters the device takes as a single byte). */
    bool writeValue8 (int packedId, std::uint8_t value);

    /** rnd (x × 256), halves away from zero: how dB and ms values are written. */
    static std::int32_t toFixedPoint (double value) noexcept;

    /** A fixed-point value read back: raw ÷ 256. */
    static float fromFixedPoint (std::int32_t raw) noexcept;

    /** The low 16 bits of a value, signed (a dB value read with 4 bytes). */
    static std::int32_t lowSigned16 (std::int32_t raw) noexcept;

    //==============================================================================
    // Reads and writes by (type, instance, parameter id), the device layer's order.

    /** One byte, unsigned; 0 on failure. */
    std::uint8_t getParameterValue (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId);

    /** Two bytes, unsigned, little-endian; 0 on failure. */
    std::uint16_t getParameterValue16 (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId);

    /** Four bytes, signed, little-endian; 0 on failure. */
    std::int32_t getParameterValue32 (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId);

    /** Writes four bytes, little-endian. */
    bool setParameterValue (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId, std::int32_t value);

    /** Writes one byte. */
    bool setParameterValue8 (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId, std::uint8_t value);

    /** Reads a text (an empty string asks for 256 bytes, otherwise as many as the string is long) and cuts the
        string to the bytes received. Returns the count, or -1 with the string untouched on failure. */
    int getParameter (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId, std::string& text);

    /** As getParameter, into a byte array. */
    int getParameterBytes (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId,
                           std::vector<std::uint8_t>& bytes);

    /** Writes a block of bytes. */
    bool setParameter (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId,
                       const std::uint8_t* data, int length);

    /** Sends a device command with its payload. */
    bool sendCommand (std::uint8_t command, const std::uint8_t* data, int length);

    /** Reads queued change records (4 bytes each; an empty buffer asks for 256 bytes) and cuts the buffer to
        the bytes received. Returns the count, or -1 on failure. */
    int getChangeRecords (std::vector<std::uint8_t>& buffer);

    /** Reads a meter's levels into the array; on failure the array keeps its content. */
    void getMeterLevels (std::uint16_t meterId, std::vector<std::uint16_t>& levels);

    /** How many reads the device has not answered so far: a reader that must know that what it read is
        the device's (not the value kept from before) compares two counts.
    */
    std::uint64_t getFailedReads() const noexcept    { return failedReads; }

private:
    template <typename Request>
    bool guarded (Request&& request);

    /** guarded, for a write: a failure is a refusal too. */
    template <typename Request>
    bool guardedWrite (Request&& request);

    template <typename Container>
    int readBlock (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId, Container& block);

    MaronelDevices::MaronelDevice* device;
    ErrorHandler onError;
    shared::RefusalListener* refusalListener = nullptr;
    std::uint64_t failedReads = 0;     // message thread only, as every request
};
