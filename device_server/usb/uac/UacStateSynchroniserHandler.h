#pragma once

#include "device_server/usb/uac/UacUnitControlId.h"

namespace UacLib
{
    /** Something that re-reads a control when the device reports it changed. */
    class UacStateSynchroniserHandler
    {
    public:
        virtual ~UacStateSynchroniserHandler() = default;
        virtual void handleStateChange (UacUnitControlId id) = 0;
    };
}
