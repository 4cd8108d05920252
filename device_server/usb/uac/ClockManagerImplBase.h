#pragma once

#include "device_server/usb/uac/UacStatus.h"

#include <juce_core/juce_core.h>

namespace UacLib
{
    class UsbAudioDevice;

    /** The driver operations behind clock selection and sample rate; statusOk or statusFailed. */
    class ClockManagerImplBase
    {
    public:
        virtual ~ClockManagerImplBase() = default;

        /** Switches the device to the driver's clock source of this name (exact match). */
        virtual UacStatus setClockSource (const UsbAudioDevice& device, const juce::String& name) = 0;
        virtual UacStatus setSampleRate (const UsbAudioDevice& device, uint32_t rate) = 0;
        virtual UacStatus getSampleRate (const UsbAudioDevice& device, uint32_t& rate) = 0;

        /** The driver's preferred ASIO buffer size in samples (instance 0). */
        virtual UacStatus getAsioBufferSize (int& size) = 0;
        virtual UacStatus setAsioBufferSize (int size) = 0;
    };
}
