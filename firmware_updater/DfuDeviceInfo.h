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

    // Where the unit is plugged in, when its backend knows: the USB DFU backend writes to this unit and no
    // other, and the list shows a unit that both backends reach once.
    std::uint8_t busNumber = 0;
    std::vector<std::uint8_t> portPath; // from the root hub down; empty when not known

    /** Vendor id, product id (unsigned decimal), manufacturer, product and version joined by the separator. */
    juce::String toString (const juce::String& separator) const;

    /** Whether both name the same plugged-in unit: the same bus and port, known for both. */
    bool isSameUnitAs (const DfuDeviceInfo& other) const;
};
