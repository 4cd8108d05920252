/*
 * Copies a descriptor's bytes and reads them with bounds checks.
 */
#include "device_server/usb/uac/UsbDescriptor.h"
#include "shared/bytes/LittleEndian.h"

namespace UacLib
{
    UsbDescriptor::UsbDescriptor (const uint8_t* data, size_t size, UsbDeviceHandle* deviceHandle)
        : bytes (data != nullptr ? std::vector<uint8_t> (data, data + size) : std::vector<uint8_t>()),
          handle (deviceHandle)
    {
        // The copy may be longer than its length byte says, as a configuration descriptor with its
        // sub-descriptors is. A copy cut short, such as 5 bytes with a length byte of 9, keeps
        // type 0.
        if (bytes.size() >= 2 && bytes.size() >= bytes[0])
            descriptorType = bytes[1];
    }

    uint8_t UsbDescriptor::getByte (size_t position) const noexcept
    {
        return position < bytes.size() ? bytes[position] : uint8_t (0);
    }

    uint16_t UsbDescriptor::getWord (size_t position) const noexcept
    {
        if (position + 1 >= bytes.size())
            return 0;

        return tavra::littleEndian::get<uint16_t> (bytes.data() + position);
    }
}
