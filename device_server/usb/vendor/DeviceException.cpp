/*
 * Builds the whole text at construction, so that what() only hands out a pointer, valid as long as
 * the exception lives.
 */
#include "device_server/usb/vendor/DeviceException.h"

#include <libusb-1.0/libusb.h>

namespace MaronelDevices
{
    DeviceException::DeviceException (std::string message)
        : text (std::move (message))
    {
    }

    DeviceException::DeviceException (const std::string& message, int libusbError)
        : text (message + " errCode: " + libusb_error_name (libusbError))
    {
    }

    const char* DeviceException::what() const noexcept
    {
        return text.c_str();
    }
}
