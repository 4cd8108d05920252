#pragma once

#include "device_server/usb/uac/ClockManagerImplBase.h"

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

        int setClockSource (const UsbAudioDevice& device, const juce::String& name);
        int setSampleRate (const UsbAudioDevice& device, uint32_t rate);
        int getSampleRate (const UsbAudioDevice& device, uint32_t& rate);
        int getAsioBufferSize (int& size);
        int setAsioBufferSize (int size);

        /** Replaces the implementation (tests substitute their own). */
        void setImplementation (std::unique_ptr<ClockManagerImplBase> implementation);

    private:
        std::unique_ptr<ClockManagerImplBase> impl;
    };

    /** The driver's preferred ASIO buffer size in samples, through the process-wide clock manager;
        statuses 0 success, 2 failure.
    */
    int getAsioBufferSize (int& size);
    int setAsioBufferSize (int size);
}
