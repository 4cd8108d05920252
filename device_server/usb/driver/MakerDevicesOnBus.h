#pragma once

#include <juce_core/juce_core.h>

namespace UacLib
{
    /** The maker's devices on the USB bus now, as the system lists them (sysfs: each device's descriptors,
        readable by every user): every device, whatever
        reaches it (the USB audio driver, the vendor requests, the firmware updater) and whether or not it
        can be opened. It is what the device server's user unit asks of the bus before it starts the server
        (maker-device-plugged), asked by the program itself.
    */
    class MakerDevicesOnBus
    {
    public:
        /** The ports ("1-2", "1-1.3") of the devices with the maker's vendor id, in name order. */
        static juce::StringArray findPorts (const juce::File& usbDeviceFolder = juce::File ("/sys/bus/usb/devices"));
    };
}
