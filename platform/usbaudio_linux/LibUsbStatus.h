#pragma once

#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"

#include <libusb-1.0/libusb.h>

namespace usbaudiolinux
{
    /** The interface's status for a libusb result: success for 0 and more (a byte count), else the status
        that says what went wrong as the interface's callers tell failures apart. */
    inline TUsbAudioStatus statusOfLibUsbResult (int result)
    {
        if (result >= 0)
            return TSTATUS_SUCCESS;

        switch (result)
        {
            case LIBUSB_ERROR_PIPE:             return TSTATUS_REQUEST_STALLED;
            case LIBUSB_ERROR_NO_DEVICE:        return TSTATUS_DEVICE_DISCONNECTED;
            case LIBUSB_ERROR_TIMEOUT:          return TSTATUS_TIMEOUT;
            case LIBUSB_ERROR_BUSY:             return TSTATUS_AUDIO_CONTROL_BUSY;
            case LIBUSB_ERROR_ACCESS:           return TSTATUS_ACCESS_DENIED;
            case LIBUSB_ERROR_INVALID_PARAM:    return TSTATUS_INVALID_PARAMETER;
            case LIBUSB_ERROR_NOT_SUPPORTED:    return TSTATUS_NOT_SUPPORTED;
            case LIBUSB_ERROR_IO:
            case LIBUSB_ERROR_OVERFLOW:
            case LIBUSB_ERROR_INTERRUPTED:      return TSTATUS_REQUEST_FAILED;
            default:                            return TSTATUS_FAILED; // no memory, not found, other
        }
    }
}
