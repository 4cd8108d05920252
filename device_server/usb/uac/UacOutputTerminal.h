#pragma once

#include "device_server/usb/uac/UacTerminalBase.h"

namespace UacLib
{
    /** An output terminal (subtype 3). It feeds no entity, so it has no output channels. */
    class UacOutputTerminal : public UacTerminalBase
    {
    public:
        using UacTerminalBase::UacTerminalBase;

        int getNumChannels() const override        { return 0; }
        size_t getClockSourceIdOffset() const override { return 8; }
    };
}
