#pragma once

#include "device_server/usb/uac/UsbDevices.h"

#include <juce_data_structures/juce_data_structures.h>

/** Keeps the "InaccessibleDevices" child of the server's "Devices" tree in step with the maker's devices
    present on the bus that the driver cannot use: one "InaccessibleDevice" per port, with its "reason"
    ("accessDenied" when the udev rule is missing, else the driver's text). The child is there only while
    it has an entry, so clients that read the tree's devices meet it only when there is something to say.

    Message thread only; the device list outlives it.
*/
class InaccessibleDevicesPublisher : private UacLib::UsbDevices::Listener
{
public:
    InaccessibleDevicesPublisher (UacLib::UsbDevices& devices, juce::ValueTree devicesTree);
    ~InaccessibleDevicesPublisher() override;

private:
    void usbDeviceAdded (UacLib::UsbDeviceHandle*) override {}
    void usbDeviceRemoved (UacLib::UsbDeviceHandle*) override {}
    void refusedDevicesChanged() override     { publish(); }

    void publish();

    UacLib::UsbDevices& devices;
    juce::ValueTree tree;

    JUCE_DECLARE_NON_COPYABLE (InaccessibleDevicesPublisher)
};
