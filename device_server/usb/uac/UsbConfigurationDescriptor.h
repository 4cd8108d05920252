#pragma once

#include "device_server/usb/uac/UsbDescriptor.h"

#include <functional>
#include <memory>

namespace UacLib
{
    /** A whole configuration descriptor with all its sub-descriptors.

        Sub-descriptors are counted from 0 for the first one after the configuration descriptor
        itself. The walk steps by each descriptor's length byte and ends at a length byte of 0, at a
        descriptor that runs past the buffer, or at the buffer's end.
    */
    class UsbConfigurationDescriptor : public UsbDescriptor
    {
    public:
        using UsbDescriptor::UsbDescriptor;

        /** A copy of sub-descriptor `index`, or none when the walk does not reach it. */
        std::unique_ptr<UsbDescriptor> getDescriptor (int index) const;

        /** Calls the visitor with (offset, length) of every sub-descriptor the walk reaches, in order,
            until the visitor returns false. One pass over the buffer, however many descriptors it holds.
        */
        void forEachDescriptor (const std::function<bool (size_t offset, size_t length)>& visitor) const;

        std::unique_ptr<UsbDescriptor> copyDescriptorAt (size_t offset, size_t length) const;
    };
}
