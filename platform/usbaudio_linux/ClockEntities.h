#pragma once

#include "platform/usbaudio_linux/ConnectedDevice.h"

namespace usbaudiolinux
{
    /** The driver's clock functions for one device, made of Audio Class requests to the clock entities of
        its audio-control interface: the clock sources in descriptor order (numbered from 1: the ids
        TUSBAUDIO_SetCurrentClockSource takes), the first clock selector choosing among them, and the
        sampling frequency of the selected source.
    */
    class ClockEntities
    {
    public:
        explicit ClockEntities (ConnectedDevice& device);

        TUsbAudioStatus getSources (uint32_t capacity, TUsbAudioClockSource* records, uint32_t& count);
        TUsbAudioStatus getCurrentSource (TUsbAudioClockSource& record);
        TUsbAudioStatus setCurrentSource (uint32_t clockSourceId);

        /** The rates the selected source's RANGE lists, or its current rate alone when it lists none. */
        TUsbAudioStatus getSampleRates (uint32_t capacity, uint32_t* rates, uint32_t& count);
        TUsbAudioStatus getSampleRate (uint32_t& rate);
        TUsbAudioStatus setSampleRate (uint32_t rate);

        // Audio Class 2.0 control selectors.
        static constexpr uint8_t samplingFrequencyControl = 1, clockValidControl = 2, clockSelectorControl = 1;
        static constexpr uint32_t timeoutMs = 1000;

    private:
        TUsbAudioStatus describe (size_t position, TUsbAudioClockSource& record);
        TUsbAudioStatus currentPosition (size_t& position);
        TUsbAudioStatus get (uint8_t entity, uint8_t bRequest, uint8_t selector, uint8_t* buffer, uint32_t length, uint32_t& transferred);

        ConnectedDevice& device;
        const AudioClassConfiguration& configuration;
    };
}
