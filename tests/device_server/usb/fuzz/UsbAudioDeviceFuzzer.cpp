// Feeds arbitrary bytes to the Audio Class descriptor parser as a configuration descriptor and
// touches every field and lookup a device model would, so that a read outside the buffer or an
// endless walk through the entity graph shows up.

#include "device_server/usb/uac/UsbAudioDevice.h"

#include <cstddef>
#include <cstdint>

using namespace UacLib;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    UsbConfigurationDescriptor configuration (data, size, nullptr);
    UsbAudioDevice device (configuration);

    for (int index = 0; configuration.getDescriptor (index) != nullptr && index < 64; ++index) {}

    volatile int sink = 0;

    for (int id = 0; id < 256; ++id)
        if (auto* unit = device.findUnit (id))
            sink = sink + unit->getNumChannels() + unit->getStringIndex();

    for (int i = 0; i < device.getNumMixerUnits(); ++i)
        sink = sink + device.getMixerUnit (i)->getNumInputChannels();

    for (int i = 0; i < device.getNumExtensionUnits(); ++i)
    {
        auto* unit = device.getExtensionUnit (i);
        sink = sink + unit->getNumInputChannels() + unit->getExtensionCode()
                    + (int) device.findExtensionUnitsByCode (unit->getExtensionCode()).size();
    }

    for (int i = 0; i < device.getNumClockSources(); ++i)
        sink = sink + device.getClockSource (i)->getClockTypeName().length();

    for (int i = 0; i < device.getNumClockSelectors(); ++i)
        for (int pin = 0; pin < 256; ++pin)
            sink = sink + device.getClockSelector (i)->getSourceId (pin);

    for (int i = 0; i < device.getNumInputTerminals(); ++i)
        sink = sink + device.getInputTerminal (i)->getClockSourceId();

    for (int i = 0; i < device.getNumOutputTerminals(); ++i)
        sink = sink + device.getOutputTerminal (i)->getClockSourceId();

    if (auto* header = device.getHeader())
        sink = sink + header->getTotalLength();

    (void) sink;
    return 0;
}
