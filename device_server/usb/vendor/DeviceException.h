#pragma once

#include <exception>
#include <string>

namespace MaronelDevices
{
    /** The one failure type of the vendor-request layer: every failed request, claim or descriptor read
        throws it. Its text is either the message alone or the message followed by " errCode: " and the
        libusb error name of the call that failed.
    */
    class DeviceException : public std::exception
    {
    public:
        explicit DeviceException (std::string message);

        /** The message followed by " errCode: " and libusb_error_name (libusbError). */
        DeviceException (const std::string& message, int libusbError);

        const char* what() const noexcept override;

    private:
        std::string text;
    };
}
