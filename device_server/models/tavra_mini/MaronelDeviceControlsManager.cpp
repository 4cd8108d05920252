/*
 * Carries typed reads and writes to one device as synchronous requests and keeps its exceptions
 * away from the callers. Packed addresses are split into type, instance and parameter id, and each
 * request then runs through guarded, which turns a missing device or an exception into false.
 * Writes go through guardedWrite, which also reports a refusal. Value and block reads add their
 * failures to a running count, which lets a caller compare before and after. Block and meter reads
 * work on a copy, so the caller's data survives a failure.
 */
#include "device_server/models/tavra_mini/MaronelDeviceControlsManager.h"
#include "device_server/models/common/UacControl.h"
#include "shared/bytes/LittleEndian.h"
#include "platform/ConsoleOutput.h"
#include "shared/model/values/WriteRefusalScope.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr size_t defaultBlockSize = 256;

    // The largest result, 4, is also the size of the buffer in readValue; a wider kind of value
    // would need both changed. The final return is only for a value outside the enumerators.
    int widthInBytes (MaronelDeviceControlsManager::ValueWidth width)
    {
        switch (width)
        {
            case MaronelDeviceControlsManager::ValueWidth::bits8:  return 1;
            case MaronelDeviceControlsManager::ValueWidth::bits16: return 2;
            case MaronelDeviceControlsManager::ValueWidth::bits32: return 4;
        }

        return 4;
    }
}

// The device pointer is kept but not owned, so the device has to outlive the requests made here.
MaronelDeviceControlsManager::MaronelDeviceControlsManager (MaronelDevices::MaronelDevice* d, ErrorHandler errorHandler)
    : device (d), onError (std::move (errorHandler))
{
}

// True means that the request returned without throwing, not that the reply was complete: callers
// check the byte count themselves. False covers both a missing device, which is not reported, and
// a caught exception, which is.
template <typename Request>
bool MaronelDeviceControlsManager::guarded (Request&& request)
{
    if (device == nullptr)
        return false;

    try
    {
        request();
        return true;
    }
    catch (const std::exception& e)
    {
        // Calling an empty std::function throws, and from inside this catch block that exception
        // would escape to the caller.
        if (onError)
            onError (device, e);
    }

    return false;
}

// Repeats the null check because guarded returns false for a missing device too, and that case
// must not count as a refusal.
template <typename Request>
bool MaronelDeviceControlsManager::guardedWrite (Request&& request)
{
    if (device == nullptr)
        return false;

    if (guarded (std::forward<Request> (request)))
        return true;

    shared::WriteRefusalScope::refuse (refusalListener);
    return false;
}

//==============================================================================
int MaronelDeviceControlsManager::packId (std::uint8_t type, std::uint8_t parameterId, std::uint8_t instance) noexcept
{
    // The parameter id comes before the instance here, but after it in the device layer's calls.
    // All three are bytes, so swapped arguments compile without complaint and address another
    // parameter.
    return (type << 16) | (parameterId << 8) | instance;
}

// Reverses packId: 0x50302 gives type 5, parameter 3, instance 2. Bits above the lowest 24 are
// dropped.
MaronelDeviceControlsManager::Address MaronelDeviceControlsManager::unpackId (int packedId) noexcept
{
    return { static_cast<std::uint8_t> ((packedId >> 16) & 0xFF),
             static_cast<std::uint8_t> ((packedId >> 8) & 0xFF),
             static_cast<std::uint8_t> (packedId & 0xFF) };
}

// The TAVRA's Audio Class controls and this device's parameters share one value format.
std::int32_t MaronelDeviceControlsManager::toFixedPoint (double value) noexcept   { return UacControl::toFixedPoint (value); }
float MaronelDeviceControlsManager::fromFixedPoint (std::int32_t raw) noexcept    { return UacControl::fromFixedPoint (raw); }
// Needed before fromFixedPoint for signed 16-bit values in a 4-byte reply: 0x0000FF00 becomes -256
// and then -1.0, where the raw 65280 would give 255.0.
std::int32_t MaronelDeviceControlsManager::lowSigned16 (std::int32_t raw) noexcept { return UacControl::lowSigned16 (raw); }

//==============================================================================
std::optional<std::int32_t> MaronelDeviceControlsManager::readValue (int packedId, ValueWidth width)
{
    const auto address = unpackId (packedId);
    const auto length = widthInBytes (width);
    std::uint8_t bytes[4] {};
    int received = 0;

    if (! guarded ([&] { received = device->getParameterValue (address.type, address.instance, address.parameterId,
                                                                bytes, length); }))
    {
        // A missing device ends up here as well, so it also raises the count.
        ++failedReads;
        return std::nullopt;
    }

    // A short reply throws nothing, so the error handler does not hear of it; it is counted and
    // logged instead. With bits32, 2 received bytes are rejected and 4 are accepted.
    if (received < length)
    {
        ++failedReads;
        // Half a value is no value: the parameter keeps what it had.
        tavra::platform::writeConsoleLine ("short reply for parameter type=" + std::to_string (address.type)
                                               + " instance=" + std::to_string (address.instance)
                                               + " parameterId=" + std::to_string (address.parameterId) + ": "
                                               + std::to_string (received) + " of " + std::to_string (length) + " bytes",
                                           tavra::platform::ConsoleStream::standardError);
        return std::nullopt;
    }

    // Narrow values are unsigned; a 32-bit value is two's complement.
    return static_cast<std::int32_t> (tavra::littleEndian::read (bytes, static_cast<size_t> (length)));
}

bool MaronelDeviceControlsManager::writeValue (int packedId, std::int32_t value)
{
    const auto address = unpackId (packedId);
    return setParameterValue (address.type, address.instance, address.parameterId, value);
}

bool MaronelDeviceControlsManager::writeValue8 (int packedId, std::uint8_t value)
{
    const auto address = unpackId (packedId);
    return setParameterValue8 (address.type, address.instance, address.parameterId, value);
}

//==============================================================================
std::uint8_t MaronelDeviceControlsManager::getParameterValue (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId)
{
    // At this width readValue yields 0 to 255, so the cast loses nothing. A failure also gives 0
    // but raises the failed-read count.
    return static_cast<std::uint8_t> (readValue (packId (type, parameterId, instance), ValueWidth::bits8).value_or (0));
}

std::uint16_t MaronelDeviceControlsManager::getParameterValue16 (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId)
{
    return static_cast<std::uint16_t> (readValue (packId (type, parameterId, instance), ValueWidth::bits16).value_or (0));
}

std::int32_t MaronelDeviceControlsManager::getParameterValue32 (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId)
{
    return readValue (packId (type, parameterId, instance), ValueWidth::bits32).value_or (0);
}

bool MaronelDeviceControlsManager::setParameterValue (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId,
                                                      std::int32_t value)
{
    // The value 384, which is 1.5 in fixed point, goes out as the bytes 80 01 00 00 in
    // hexadecimal.
    std::uint8_t bytes[4];
    tavra::littleEndian::put (bytes, value);
    return setParameter (type, instance, parameterId, bytes, 4);
}

bool MaronelDeviceControlsManager::setParameterValue8 (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId,
                                                       std::uint8_t value)
{
    // Pointing at the by-value argument works because the request is finished before this method
    // returns.
    return setParameter (type, instance, parameterId, &value, 1);
}

template <typename Container>
int MaronelDeviceControlsManager::readBlock (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId,
                                             Container& block)
{
    if (device == nullptr)
        return -1;

    // Read into a copy, so that a failed read leaves the caller's block exactly as it was.
    Container received (block.empty() ? defaultBlockSize : block.size(), {});
    int count = 0;

    if (! guarded ([&] { count = device->getParameterValue (type, instance, parameterId,
                                                           reinterpret_cast<std::uint8_t*> (received.data()),
                                                           static_cast<int> (received.size())); }))
    {
        ++failedReads;
        return -1;
    }

    // The count is limited to the buffer before resizing: 40 of 256 bytes leaves 40, and a
    // negative count leaves an empty block.
    received.resize (static_cast<size_t> (std::clamp<int> (count, 0, static_cast<int> (received.size()))));
    block = std::move (received);
    return count;
}

// The text is cut by count alone; zero bytes within the count stay in the string.
int MaronelDeviceControlsManager::getParameter (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId,
                                                std::string& text)
{
    return readBlock (type, instance, parameterId, text);
}

int MaronelDeviceControlsManager::getParameterBytes (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId,
                                                     std::vector<std::uint8_t>& bytes)
{
    return readBlock (type, instance, parameterId, bytes);
}

// The 4-byte and 1-byte writes end here too, so refusals of parameter writes are handled in one
// place.
bool MaronelDeviceControlsManager::setParameter (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId,
                                                 const std::uint8_t* data, int length)
{
    return guardedWrite ([&] { device->setParameterValue (type, instance, parameterId, data, length); });
}

bool MaronelDeviceControlsManager::sendCommand (std::uint8_t command, const std::uint8_t* data, int length)
{
    return guardedWrite ([&] { device->sendCommandMessage (command, data, length); });
}

// Reads straight into the caller's buffer, so after -1 its content must not be used. A failure
// here does not raise the failed-read count.
int MaronelDeviceControlsManager::getChangeRecords (std::vector<std::uint8_t>& buffer)
{
    if (device == nullptr)
        return -1;

    // The buffer's size is the size of the request. One reused after an 8-byte reply asks for 8
    // bytes next time; after an empty reply it asks for 256 again.
    if (buffer.empty())
        buffer.resize (defaultBlockSize);

    int count = 0;

    if (! guarded ([&] { count = device->getControl (buffer.data(), static_cast<int> (buffer.size())); }))
        return -1;

    buffer.resize (static_cast<size_t> (std::clamp<int> (count, 0, static_cast<int> (buffer.size()))));
    return count;
}

void MaronelDeviceControlsManager::getMeterLevels (std::uint16_t meterId, std::vector<std::uint16_t>& levels)
{
    // The copy also carries the array's current size into the request, and it replaces the
    // caller's levels only on success.
    auto received = levels;

    if (guarded ([&] { device->getMeterLevels (meterId, received); }))
        levels = std::move (received);
}
