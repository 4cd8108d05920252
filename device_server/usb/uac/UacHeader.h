#pragma once

#include "device_server/usb/uac/UacDescriptor.h"

namespace UacLib
{
    /** The audio-control interface header (subtype 1). It names no entity and has no name string. */
    class UacHeader : public UacDescriptor
    {
    public:
        using UacDescriptor::UacDescriptor;

        /** wTotalLength: the size of the header's whole block of class-specific descriptors. */
        uint16_t getTotalLength() const noexcept { return getWord (6); }
    };
}
