/*
 * Builds, sends and evaluates the control requests of one audio entity. The typed getters and
 * setters convert values to little-endian bytes and go through get() or set(), which fill the
 * request kept for the thread and hand it to sendRequest(), the one place that checks the device
 * and logs failures. getRequest() and setRequest() instead give the caller a request of its own to
 * send. After a failure the owning device, if there is one, is told, so that it can react to
 * failed reads and refused writes.
 */
#include "device_server/usb/uac/UacUnitBase.h"
#include "device_server/usb/uac/UsbAudioDevice.h"
#include "device_server/usb/uac/UacDeviceAccess.h"
#include "shared/bytes/LittleEndian.h"

#include <cstring>

namespace UacLib
{
    namespace
    {
        // A control transfer's wLength is 16 bits.
        constexpr size_t maxTransferLength = 0xFFFF;

        // Selector 2 and channel 1 give 0x0201. get() and set() split wValue into the same two
        // bytes, so a memory address such as 0x1234 also comes out of the round trip unchanged.
        uint16_t controlValue (uint8_t cs, uint8_t cn) { return uint16_t ((cs << 8) | cn); }

        /** Addresses the request to control cs, channel cn of an entity; its data is the caller's to set. */
        void address (UacRequest& request, uint8_t bmRequestType, uint8_t bRequest, uint8_t cs, uint8_t cn, uint8_t entityId)
        {
            request.bmRequestType = bmRequestType;
            request.bRequest = bRequest;
            request.wValue = controlValue (cs, cn);
            // Entity 10 gives 0x0A00.
            request.wIndex = uint16_t (entityId << 8);
            // A reused request still holds the count of the transfer before it.
            request.transferred = 0;
        }

        /** A GET of `length` zero bytes; false when the length does not fit a control transfer. */
        bool fillGet (UacRequest& request, uint8_t bRequest, uint8_t cs, uint8_t cn, uint8_t entityId, size_t length)
        {
            // 65535 bytes still pass. A refused length leaves the request as it was, so it must
            // not be sent.
            if (length > maxTransferLength)
                return false;

            address (request, UacRequest::requestTypeGet, bRequest, cs, cn, entityId);
            // assign also clears the bytes of an earlier, longer request, so no old data can look
            // like part of the reply.
            request.data.assign (length, 0);
            return true;
        }

        /** A SET of the bytes; false when they do not fit a control transfer or are missing. */
        bool fillSet (UacRequest& request, uint8_t bRequest, uint8_t cs, uint8_t cn, uint8_t entityId, const void* data, size_t length)
        {
            // A null pointer with length 0 is accepted and makes a SET without data.
            if (length > maxTransferLength || (data == nullptr && length > 0))
                return false;

            address (request, UacRequest::requestTypeSet, bRequest, cs, cn, entityId);
            auto* bytes = static_cast<const uint8_t*> (data);
            request.data.assign (bytes, bytes + length);
            return true;
        }

        /** The request this thread's reads and writes are built in, one at a time: its bytes keep their
            room from call to call, so that the 5 ms polling of the change queue allocates nothing.
        */
        UacRequest& requestOfThisThread()
        {
            // One object per thread needs no lock, but the next get() or set() on the same thread
            // overwrites it. A reply has to be copied out before anything else can send.
            thread_local UacRequest request;
            return request;
        }
    }

    UacUnitBase::UacUnitBase (const uint8_t* data, size_t size, UsbDeviceHandle* deviceHandle, UsbAudioDevice* owningDevice)
        : UacDescriptor (data, size, deviceHandle), owner (owningDevice)
    {
    }

    juce::String UacUnitBase::getName() const
    {
        // Index 0 means the entity has no name string, which spares the device a request.
        const auto index = getStringIndex();
        return index == 0 ? juce::String() : readStringDescriptor (getDeviceHandle(), index);
    }

    //==============================================================================
    std::unique_ptr<UacRequest> UacUnitBase::getRequest (uint8_t bRequest, uint8_t cs, uint8_t cn, size_t length) const
    {
        auto request = std::make_unique<UacRequest>();
        // A null result may go straight to sendRequest(), which logs it and returns statusFailed.
        return fillGet (*request, bRequest, cs, cn, getId(), length) ? std::move (request) : nullptr;
    }

    std::unique_ptr<UacRequest> UacUnitBase::setRequest (uint8_t bRequest, uint8_t cs, uint8_t cn, const void* data, size_t length) const
    {
        auto request = std::make_unique<UacRequest>();
        // The bytes are copied into the request, so the caller's buffer may go before the request
        // is sent.
        return fillSet (*request, bRequest, cs, cn, getId(), data, length) ? std::move (request) : nullptr;
    }

    UacStatus UacUnitBase::sendRequest (UacRequest* request) const
    {
        // get() and set() pass null for a request that could not be filled, so that this failure
        // takes the same path as a failed transfer.
        if (request == nullptr)
        {
            juce::Logger::writeToLog ("sendRequest Failed: Cannot build request");
            return statusFailed;
        }

        auto* handle = getDeviceHandle();

        // The unavailable case is caught before the transfer and gives statusFailed;
        // statusDeviceClosed can only come from the send below.
        if (handle == nullptr || isDeviceUnavailable (handle))
        {
            logFailure (handle, "sendRequest Failed: Device not open");
            return statusFailed;
        }

        const auto result = sendControlRequest (handle, *request);

        if (result != statusOk)
            logFailure (handle, "sendRequest Failed, error code: " + juce::String ((int) result));

        return result;
    }

    //==============================================================================
    UacStatus UacUnitBase::get (uint8_t bRequest, uint16_t wValue, void* out, size_t length, uint32_t* transferred) const
    {
        auto* request = &requestOfThisThread();

        if (! fillGet (*request, bRequest, uint8_t (wValue >> 8), uint8_t (wValue & 0xFF), getId(), length))
            request = nullptr;

        const auto result = sendRequest (request);

        // The owner may send requests of its own here and overwrite this thread's request. That
        // does no harm, as the request's bytes are read below only when the result is statusOk.
        if (result != statusOk && owner != nullptr)
            owner->readFailed();

        // With a count wanted, only delivered bytes reach out: asked for 64 and given 10, it
        // copies 10 and leaves the other 54 untouched. The min keeps a larger count from writing
        // past the caller's buffer, and after a failure out is not written at all.
        if (transferred != nullptr)
        {
            // Only what the device delivered is copied; a failed transfer delivered nothing.
            const auto delivered = (request != nullptr && result == statusOk)
                                       ? std::min<size_t> (request->transferred, length) : 0;
            if (delivered > 0)
                std::memcpy (out, request->data.data(), delivered);

            *transferred = uint32_t (delivered);
            return result;
        }

        // Without a count the full length is written. The request started as zeros, so the part a
        // short reply did not reach reads as 0, and a failure clears the whole buffer.
        if (out != nullptr && length > 0)
        {
            if (request != nullptr && result == statusOk)
                std::memcpy (out, request->data.data(), length);
            else
                std::memset (out, 0, length);
        }

        return result;
    }

    UacStatus UacUnitBase::set (uint8_t bRequest, uint16_t wValue, const void* data, size_t length) const
    {
        auto* request = &requestOfThisThread();

        if (! fillSet (*request, bRequest, uint8_t (wValue >> 8), uint8_t (wValue & 0xFF), getId(), data, length))
            request = nullptr;

        // A request that could not be filled counts as refused too. For a refused CUR write of
        // wValue 0x0201 to entity 10, the owner gets unit 10, channel 1, selector 2.
        const auto result = sendRequest (request);

        // Only a CUR control can be read again; memory is read back by its owner.
        if (result != statusOk && owner != nullptr)
            owner->writeRefused (bRequest == UacRequest::requestCur
                                     ? std::optional<UacUnitControlId> ({ getId(), uint16_t (wValue & 0xFF), uint8_t (wValue >> 8) })
                                     : std::nullopt);

        return result;
    }

    //==============================================================================
    UacStatus UacUnitBase::getCur8 (uint8_t cs, uint8_t cn, uint8_t& value) const
    {
        uint8_t byte = 0;
        const auto result = get (UacRequest::requestCur, controlValue (cs, cn), &byte, 1, nullptr);
        value = byte;
        // Every failure, statusDeviceClosed included, is reported as statusFailed, and value is
        // then 0. getCur32() and getCurBool() pass the status on unchanged.
        return result == statusOk ? statusOk : statusFailed;
    }

    UacStatus UacUnitBase::getCur16 (uint8_t cs, uint8_t cn, int16_t& value) const
    {
        uint8_t bytes[2] {};
        const auto result = get (UacRequest::requestCur, controlValue (cs, cn), bytes, sizeof (bytes), nullptr);
        // The bytes 00 FF read as 0xFF00, which is -256.
        value = tavra::littleEndian::get<int16_t> (bytes);
        return result == statusOk ? statusOk : statusFailed;
    }

    UacStatus UacUnitBase::getCur32 (uint8_t cs, uint8_t cn, int32_t& value) const
    {
        uint8_t bytes[4] {};
        const auto result = get (UacRequest::requestCur, controlValue (cs, cn), bytes, sizeof (bytes), nullptr);
        value = tavra::littleEndian::get<int32_t> (bytes);
        return result;
    }

    UacStatus UacUnitBase::getCurBool (uint8_t cs, uint8_t cn, bool& value) const
    {
        uint8_t byte = 0;
        const auto result = get (UacRequest::requestCur, controlValue (cs, cn), &byte, 1, nullptr);
        // Any nonzero byte counts as true. A failed read gives false, so only the status tells it
        // from a control that is off.
        value = result == statusOk && byte != 0;
        return result;
    }

    UacStatus UacUnitBase::getCurBytes (uint8_t cs, uint8_t cn, void* out, size_t length) const
    {
        // A short reply still gives statusOk, with zeros after the delivered bytes.
        return get (UacRequest::requestCur, controlValue (cs, cn), out, length, nullptr);
    }

    UacStatus UacUnitBase::setCur8 (uint8_t cs, uint8_t cn, uint8_t value) const
    {
        return set (UacRequest::requestCur, controlValue (cs, cn), &value, 1);
    }

    UacStatus UacUnitBase::setCur16 (uint8_t cs, uint8_t cn, int16_t value) const
    {
        uint8_t bytes[2];
        // Fixes the byte order whatever the host uses: 256 is sent as 00 01.
        tavra::littleEndian::put (bytes, value);
        return set (UacRequest::requestCur, controlValue (cs, cn), bytes, sizeof (bytes));
    }

    UacStatus UacUnitBase::setCur32 (uint8_t cs, uint8_t cn, int32_t value) const
    {
        uint8_t bytes[4];
        tavra::littleEndian::put (bytes, value);
        return set (UacRequest::requestCur, controlValue (cs, cn), bytes, sizeof (bytes));
    }

    UacStatus UacUnitBase::setCurBytes (uint8_t cs, uint8_t cn, const void* data, size_t length) const
    {
        return set (UacRequest::requestCur, controlValue (cs, cn), data, length);
    }

    UacStatus UacUnitBase::getMem (uint16_t address, void* out, size_t length) const
    {
        // The caller cannot see how much arrived; getMemWithLength() is the one to use where a
        // short reply matters.
        return get (UacRequest::requestMem, address, out, length, nullptr);
    }

    UacStatus UacUnitBase::getMemWithLength (uint16_t address, void* out, size_t length, uint32_t& transferred) const
    {
        return get (UacRequest::requestMem, address, out, length, &transferred);
    }

    UacStatus UacUnitBase::setMem (uint16_t address, const void* data, size_t length) const
    {
        // If this fails, the owner is told without a control id, since the address names no
        // control.
        return set (UacRequest::requestMem, address, data, length);
    }
}
