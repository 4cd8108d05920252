#pragma once

#include "device_server/usb/uac/UacAudioUnitBase.h"

namespace UacLib
{
    /** An input or output terminal. */
    class UacTerminalBase : public UacAudioUnitBase
    {
    public:
        using UacAudioUnitBase::UacAudioUnitBase;

        /** Position of the terminal's clock-source id. */
        virtual size_t getClockSourceIdOffset() const = 0;

        uint8_t getClockSourceId() const { return getByte (getClockSourceIdOffset()); }
    };
}
