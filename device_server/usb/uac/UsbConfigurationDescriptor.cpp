/*
 * Steps through the sub-descriptors in the buffer by their length bytes, a walk on which the
 * lookup by index is built too.
 */
#include "device_server/usb/uac/UsbConfigurationDescriptor.h"

namespace UacLib
{
    void UsbConfigurationDescriptor::forEachDescriptor (const std::function<bool (size_t, size_t)>& visitor) const
    {
        const auto size = getLength();

        if (size == 0)
            return;

        // The configuration descriptor itself comes first; its length byte says where the others start.
        size_t offset = getByte (0);

        while (offset < size)
        {
            const size_t length = getByte (offset);

            // A length of 0 would keep the loop at the same offset for ever. Since offset is below
            // size here, the subtraction cannot wrap.
            if (length == 0 || length > size - offset)
                return;

            if (! visitor (offset, length))
                return;

            offset += length;
        }
    }

    std::unique_ptr<UsbDescriptor> UsbConfigurationDescriptor::copyDescriptorAt (size_t offset, size_t length) const
    {
        // Testing the offset first keeps the subtraction from wrapping, where offset + length
        // could overflow.
        if (offset > getLength() || length > getLength() - offset)
            return {};

        return std::make_unique<UsbDescriptor> (getData() + offset, length, getDeviceHandle());
    }

    std::unique_ptr<UsbDescriptor> UsbConfigurationDescriptor::getDescriptor (int index) const
    {
        if (index < 0)
            return {};

        std::unique_ptr<UsbDescriptor> found;
        int position = 0;

        forEachDescriptor ([&] (size_t offset, size_t length)
        {
            // The count goes up on each visit, so index 2 skips two descriptors and copies the
            // third.
            if (position++ != index)
                return true;

            found = copyDescriptorAt (offset, length);
            return false;
        });

        return found;
    }
}
