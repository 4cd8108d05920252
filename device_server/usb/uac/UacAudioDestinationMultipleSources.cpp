/*
 * Reads the source ids of a unit's input pins from its bytes and adds up the channels of the units
 * they name, found through the owning device.
 */
#include "device_server/usb/uac/UacAudioDestinationMultipleSources.h"
#include "device_server/usb/uac/UsbAudioDevice.h"

namespace UacLib
{
    uint8_t UacAudioDestinationMultipleSources::getSourceId (int pin) const
    {
        if (pin < 0 || pin >= getNumInPins())
            return 0;

        return getByte (getSourceIdsOffset() + size_t (pin));
    }

    int UacAudioDestinationMultipleSources::getNumInputChannels() const
    {
        auto* device = getOwner();

        if (device == nullptr)
            return 0;

        int total = 0;

        // Two pins wired to one stereo source count it twice, giving 4.
        for (int pin = 0; pin < getNumInPins(); ++pin)
            if (auto* source = device->findUnit (getSourceId (pin)))
                total += source->getNumChannels();

        return total;
    }
}
