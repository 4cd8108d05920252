#pragma once

#include "device_server/usb/uac/UacAudioDestinationMultipleSources.h"

namespace UacLib
{
    /** A mixer unit (subtype 4): bNrInPins at 4, source ids from 5, bNrChannels after them. */
    class UacMixerUnit : public UacAudioDestinationMultipleSources
    {
    public:
        using UacAudioDestinationMultipleSources::UacAudioDestinationMultipleSources;

        int getNumChannels() const override         { return getChannelCountAfterSources(); }
        size_t getNumInPinsOffset() const override  { return 4; }
        size_t getSourceIdsOffset() const override  { return 5; }
    };
}
