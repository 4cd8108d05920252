#include "device_server/usb/driver/MakerDevicesOnBus.h"

#include "TavraBuildSettings.h"

namespace UacLib
{
    namespace
    {
        constexpr int deviceDescriptorSize = 18;
        constexpr uint8_t deviceDescriptorType = 1;
    }

    juce::StringArray MakerDevicesOnBus::findPorts (const juce::File& usbDeviceFolder)
    {
        juce::StringArray ports;

        for (const auto& entry : juce::RangedDirectoryIterator (usbDeviceFolder, false, "*", juce::File::findDirectories))
        {
            // A device's folder is named after its port, and its "descriptors" start with its device
            // descriptor (vendor id at bytes 8-9); its interfaces' folders ("1-2:1.0") have none.
            const auto folder = entry.getFile();
            juce::FileInputStream stream (folder.getChildFile ("descriptors"));
            uint8_t descriptor[deviceDescriptorSize] {};

            if (folder.getFileName().containsChar (':') || ! stream.openedOk()
                || stream.read (descriptor, deviceDescriptorSize) != deviceDescriptorSize || descriptor[1] != deviceDescriptorType)
                continue;

            if ((uint16_t) (descriptor[8] | descriptor[9] << 8) == tavra::build::makerVendorId)
                ports.add (folder.getFileName());
        }

        ports.sort (false);
        return ports;
    }
}
