#pragma once

#include "device_server/usb/uac/UacTerminalBase.h"

namespace UacLib
{
    /** An input terminal (subtype 2). */
    class UacInputTerminal : public UacTerminalBase
    {
    public:
        using UacTerminalBase::UacTerminalBase;

        /** bNrChannels (byte 8), 0 when the descriptor is shorter than 9 bytes. */
        int getNumChannels() const override        { return getByte (8); }
        size_t getClockSourceIdOffset() const override { return 7; }
    };
}
