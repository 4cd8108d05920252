#pragma once

#include "device_server/usb/uac/ClockManagerImplBase.h"

namespace UacLib
{
    class UsbAudioDriver;

    /** Clock selection, sample rate and ASIO buffer size over the audio driver. */
    class ClockManagerImpl : public ClockManagerImplBase
    {
    public:
        /** The most clock-source records asked of the driver in one query. */
        static constexpr uint32_t maxClockSources = 10;

        /** Over the given driver, or over the process-wide device list's driver when none is given. */
        explicit ClockManagerImpl (const UsbAudioDriver* driver = nullptr);

        UacStatus setClockSource (const UsbAudioDevice& device, const juce::String& name) override;
        UacStatus setSampleRate (const UsbAudioDevice& device, uint32_t rate) override;
        UacStatus getSampleRate (const UsbAudioDevice& device, uint32_t& rate) override;
        UacStatus getAsioBufferSize (int& size) override;
        UacStatus setAsioBufferSize (int size) override;

    private:
        const UsbAudioDriver& getDriver() const;

        const UsbAudioDriver* explicitDriver = nullptr;
    };
}
