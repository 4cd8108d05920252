#pragma once

#include "device_server/usb/uac/ClockManagerImplBase.h"
#include "device_server/usb/uac/UacStatus.h"

#include <memory>

namespace UacLib
{
    /** The process-wide clock manager: clock selection by name and sample rate, through the driver. */
    class ClockManager
    {
    public:
        /** The process-wide object, created with the driver implementation on first use. */
        static ClockManager* getInstance();

        /** Deletes the process-wide object (at shut-down). */
        static void deleteInstance();

        explicit ClockManager (std::unique_ptr<ClockManagerImplBase> implementation);
        virtual ~ClockManager();

        UacStatus setClockSource (const UsbAudioDevice& device, const juce::String& name);
        UacStatus setSampleRate (const UsbAudioDevice& device, uint32_t rate);
        UacStatus getSampleRate (const UsbAudioDevice& device, uint32_t& rate);
        UacStatus getAsioBufferSize (int& size);
        UacStatus setAsioBufferSize (int size);

        /** Replaces the implementation (tests substitute their own). */
        void setImplementation (std::unique_ptr<ClockManagerImplBase> implementation);

    private:
        std::unique_ptr<ClockManagerImplBase> impl;
    };

    /** The driver's preferred ASIO buffer size in samples, through the process-wide clock manager;
        statusOk or statusFailed.
    */
    UacStatus getAsioBufferSize (int& size);
    UacStatus setAsioBufferSize (int size);
}
