#pragma once

#include "device_server/usb/uac/UacDescriptor.h"
#include "device_server/usb/uac/UacRequest.h"
#include "device_server/usb/uac/UacStatus.h"

#include <memory>

namespace UacLib
{
    class UsbAudioDevice;

    /** Every entity other than the header: it carries the Audio Class control requests to its device.

        All operations run on the message thread and block until the driver answers (at most 10 s).
        Statuses are those of UacStatus. A GET that fails leaves zeros in the caller's variable.
        Multi-byte values travel little-endian.
    */
    class UacUnitBase : public UacDescriptor
    {
    public:
        UacUnitBase (const uint8_t* data, size_t size, UsbDeviceHandle* deviceHandle, UsbAudioDevice* owningDevice);

        /** The device whose entities this one is connected to, or none. */
        UsbAudioDevice* getOwner() const noexcept { return owner; }

        /** The index of the entity's name string; 0 means the entity has no name. */
        uint8_t getStringIndex() const { return getByte (getStringIndexOffset()); }

        /** The entity's name: its string descriptor, empty when it has none. */
        juce::String getName() const;

        //==============================================================================
        /** GET CUR of 1, 2 or 4 bytes. getCur8 and getCur16 report any failure as statusFailed. */
        UacStatus getCur8 (uint8_t cs, uint8_t cn, uint8_t& value) const;
        UacStatus getCur16 (uint8_t cs, uint8_t cn, int16_t& value) const;
        UacStatus getCur32 (uint8_t cs, uint8_t cn, int32_t& value) const;

        /** 1-byte GET CUR: true only when the request succeeded and the byte is not 0. */
        UacStatus getCurBool (uint8_t cs, uint8_t cn, bool& value) const;

        UacStatus getCurBytes (uint8_t cs, uint8_t cn, void* out, size_t length) const;

        UacStatus setCur8 (uint8_t cs, uint8_t cn, uint8_t value) const;
        UacStatus setCur16 (uint8_t cs, uint8_t cn, int16_t value) const;
        UacStatus setCur32 (uint8_t cs, uint8_t cn, int32_t value) const;
        UacStatus setCurBytes (uint8_t cs, uint8_t cn, const void* data, size_t length) const;

        /** GET and SET of the entity's memory; `address` is the 16-bit memory address (wValue). */
        UacStatus getMem (uint16_t address, void* out, size_t length) const;

        /** GET MEM that copies only what the device delivered and reports how much that was. */
        UacStatus getMemWithLength (uint16_t address, void* out, size_t length, uint32_t& transferred) const;
        UacStatus setMem (uint16_t address, const void* data, size_t length) const;

        //==============================================================================
        /** A GET request shaped like CUR (selector and channel in wValue) for any bRequest; none
            when the length does not fit a control transfer.
        */
        std::unique_ptr<UacRequest> getRequest (uint8_t bRequest, uint8_t cs, uint8_t cn, size_t length) const;
        std::unique_ptr<UacRequest> setRequest (uint8_t bRequest, uint8_t cs, uint8_t cn, const void* data, size_t length) const;

        /** Sends any request record through the device handle and logs a failure. */
        UacStatus sendRequest (UacRequest* request) const;

    private:
        UacStatus get (uint8_t bRequest, uint16_t wValue, void* out, size_t length, uint32_t* transferred) const;
        UacStatus set (uint8_t bRequest, uint16_t wValue, const void* data, size_t length) const;

        UsbAudioDevice* owner = nullptr;
    };
}
