#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace UacLib
{
    class UsbDeviceHandle;

    /** An owned copy of one USB descriptor's bytes, with the handle of the device it came from.

        Every field access is bounds-checked: a byte outside the copy reads as 0, so a short or
        malformed descriptor can never make a reader step outside its buffer.
    */
    class UsbDescriptor
    {
    public:
        UsbDescriptor (const uint8_t* data, size_t size, UsbDeviceHandle* deviceHandle);
        virtual ~UsbDescriptor() = default;

        const uint8_t* getData() const noexcept     { return bytes.data(); }
        size_t getLength() const noexcept           { return bytes.size(); }

        /** Byte 1, when the copy holds at least 2 bytes and no fewer than its length byte says; else 0. */
        uint8_t getDescriptorType() const noexcept  { return descriptorType; }

        /** Subtype of a class-specific descriptor (byte 2), 0 when absent. */
        uint8_t getDescriptorSubtype() const noexcept { return getByte (2); }

        UsbDeviceHandle* getDeviceHandle() const noexcept { return handle; }

        /** The byte at a position, 0 outside the descriptor. */
        uint8_t getByte (size_t position) const noexcept;

        /** The little-endian 16-bit value at a position, 0 when either byte is outside the descriptor. */
        uint16_t getWord (size_t position) const noexcept;

    private:
        std::vector<uint8_t> bytes;
        uint8_t descriptorType = 0;
        UsbDeviceHandle* handle = nullptr;
    };
}
