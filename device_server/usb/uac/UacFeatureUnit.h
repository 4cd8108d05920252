#pragma once

#include "device_server/usb/uac/UacAudioUnitBase.h"

namespace UacLib
{
    /** A feature unit (subtype 6): it passes on the channels of its source entity. */
    class UacFeatureUnit : public UacAudioUnitBase
    {
    public:
        using UacAudioUnitBase::UacAudioUnitBase;

        /** bSourceID (byte 4), 0 when the descriptor is shorter than 5 bytes. */
        uint8_t getSourceId() const noexcept { return getByte (4); }

        /** The channel count of the source entity; 0 without a source, and 0 when a chain of
            feature units leads back into itself (a malformed descriptor must not recurse forever).
        */
        int getNumChannels() const override;
    };
}
