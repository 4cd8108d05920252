#pragma once

#include "device_server/usb/uac/UacAudioDestinationMultipleSources.h"

namespace UacLib
{
    /** An extension unit (subtype 9): the maker's own controls, told apart by their extension code. */
    class UacExtensionUnit : public UacAudioDestinationMultipleSources
    {
    public:
        using UacAudioDestinationMultipleSources::UacAudioDestinationMultipleSources;

        /** wExtensionCode (bytes 4-5), 0 when the descriptor is shorter than 6 bytes. */
        uint16_t getExtensionCode() const noexcept  { return getWord (4); }

        int getNumChannels() const override         { return getChannelCountAfterSources(); }
        size_t getNumInPinsOffset() const override  { return 6; }
        size_t getSourceIdsOffset() const override  { return 7; }
    };
}
