#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** One connected device as the updater lists it. */
struct DfuDeviceInfo
{
    enum BackendKind
    {
        usbDfuBackend = 0,
        driverBackend = 1
    };

    std::uint16_t productId = 0, vendorId = 0;
    juce::String manufacturer, product, version;
    int backendKind = usbDfuBackend;
    int deviceIndex = -1; // the driver's index of the device (driver backend only)

    // Where the unit is plugged in (USB DFU backend): an upgrade writes to this unit and no other.
    std::uint8_t busNumber = 0;
    std::vector<std::uint8_t> portPath; // from the root hub down

    /** Vendor id, product id (unsigned decimal), manufacturer, product and version joined by the separator. */
    juce::String toString (const juce::String& separator) const;
};
