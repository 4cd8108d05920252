#pragma once

#include "device_server/usb/uac/UacUnitBase.h"

namespace UacLib
{
    /** An entity of the audio path (terminal, mixer, feature or extension unit): what device models receive. */
    class UacAudioUnitBase : public UacUnitBase
    {
    public:
        using UacUnitBase::UacUnitBase;

        /** The number of logical output channels of the entity. */
        virtual int getNumChannels() const = 0;
    };
}
