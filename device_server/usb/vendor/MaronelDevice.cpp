/*
 * Formats a pair of 16-bit USB ids as fixed-width text.
 */
#include "device_server/usb/vendor/MaronelDevice.h"

#include <cstdio>

namespace MaronelDevices
{
    std::string formatIds (std::uint16_t vendorId, std::uint16_t productId)
    {
        // 4 + 1 + 4 characters and the terminator fill it exactly.
        char text[10];
        std::snprintf (text, sizeof (text), "%04x:%04x", vendorId, productId);
        return text;
    }
}
