#pragma once

#include <juce_core/juce_core.h>

namespace UacLib
{
    class UsbAudioDevice;

    /** The driver operations behind clock selection and sample rate; statuses 0 success, 2 failure. */
    class ClockManagerImplBase
    {
    public:
        virtual ~ClockManagerImplBase() = default;

        /** Switches the device to the driver's clock source of this name (exact match). */
        virtual int setClockSource (const UsbAudioDevice& device, const juce::String& name) = 0;
        virtual int setSampleRate (const UsbAudioDevice& device, uint32_t rate) = 0;
        virtual int getSampleRate (const UsbAudioDevice& device, uint32_t& rate) = 0;

        /** The driver's preferred ASIO buffer size in samples (instance 0). */
        virtual int getAsioBufferSize (int& size) = 0;
        virtual int setAsioBufferSize (int size) = 0;
    };
}
