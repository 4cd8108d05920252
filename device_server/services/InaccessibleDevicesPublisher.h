#pragma once

#include "device_server/usb/uac/UsbDevices.h"

#include <juce_data_structures/juce_data_structures.h>

/** Keeps the "InaccessibleDevices" child of the server's "Devices" tree in step with the maker's devices
    present on the bus that the driver cannot use: one "InaccessibleDevice" per port, with its "reason"
    ("accessDenied" when the system refused access, else the driver's text), its model's "name" and "pid"
    (from its product id) and "ruleInstalled": whether one of the maker's udev rules is installed here, so that
    the advice fits (install it, or plug the device again / use the seat's session). The child is there only
    while it has an entry, so clients that read the tree's devices meet it only when there is something to say.

    Message thread only; the device list outlives it.
*/
class InaccessibleDevicesPublisher : private UacLib::UsbDevices::Listener
{
public:
    /** ruleFiles: where the maker's udev rules are installed (the package's, the script's, an old one). */
    InaccessibleDevicesPublisher (UacLib::UsbDevices& devices, juce::ValueTree devicesTree,
                                  juce::Array<juce::File> ruleFiles = installedRuleFiles());

    static juce::Array<juce::File> installedRuleFiles();
    ~InaccessibleDevicesPublisher() override;

    /** The refused devices the driver does not reach (the vendor-request ones), listed after its own. */
    void setOtherRefusedDevices (std::vector<UacLib::UsbAudioDriver::RefusedDevice> others);

private:
    void usbDeviceAdded (UacLib::UsbDeviceHandle*) override {}
    void usbDeviceRemoved (UacLib::UsbDeviceHandle*) override {}
    void refusedDevicesChanged() override     { publish(); }

    void publish();

    UacLib::UsbDevices& devices;
    juce::ValueTree tree;
    const juce::Array<juce::File> ruleFiles;
    std::vector<UacLib::UsbAudioDriver::RefusedDevice> otherRefused;

    JUCE_DECLARE_NON_COPYABLE (InaccessibleDevicesPublisher)
};
