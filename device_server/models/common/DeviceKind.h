#pragma once

/** How the device server reaches a device: through the USB audio driver as an Audio Class device, or
    with the maker's vendor requests over libusb.
*/
enum class DeviceKind
{
    audioClass,
    vendorRequest
};
