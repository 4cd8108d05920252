#pragma once

#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"

namespace usbaudiolinux
{
    // What every library that implements the driver's control interface answers alike.

    /** TUSBAUDIO_GetApiVersion: 5.11, (major << 16) | minor. */
    inline uint32_t getApiVersion()
    {
        return TUSBAUDIO_API_VERSION_MAJOR << 16 | TUSBAUDIO_DFU_API_VERSION_MINOR;
    }

    /** TUSBAUDIO_CheckApiVersion: 5.11 keeps every call of the earlier 5.x versions. */
    inline TUsbAudioStatus checkApiVersion (uint32_t majorVersion, uint32_t minorVersion)
    {
        return majorVersion == TUSBAUDIO_API_VERSION_MAJOR && minorVersion <= TUSBAUDIO_DFU_API_VERSION_MINOR
                   ? TSTATUS_SUCCESS : TSTATUS_VERSION_MISMATCH;
    }

    /** A short English text for a status code of the driver's control interface, its extensions included;
        never null. (TUSBAUDIO_StatusCodeStringA). */
    inline const char* getStatusCodeText (TUsbAudioStatus status)
    {
        switch (status)
        {
            case TSTATUS_SUCCESS:               return "success";
            case TSTATUS_FAILED:                return "operation failed";
            case TSTATUS_INVALID_PARAMETER:     return "invalid parameter";
            case TSTATUS_INVALID_HANDLE:        return "invalid handle";
            case TSTATUS_INVALID_INDEX:         return "invalid device index";
            case TSTATUS_BUFFER_TOO_SMALL:      return "buffer too small";
            case TSTATUS_DEVICE_DISCONNECTED:   return "device disconnected";
            case TSTATUS_REQUEST_STALLED:       return "request stalled";
            case TSTATUS_REQUEST_FAILED:        return "request failed";
            case TSTATUS_TIMEOUT:               return "timeout";
            case TSTATUS_NOT_SUPPORTED:         return "not supported";
            case TSTATUS_VERSION_MISMATCH:      return "API version mismatch";
            case TSTATUS_ENTRY_POINT_NOT_FOUND: return "entry point not found";
            case TSTATUS_AUDIO_CONTROL_BUSY:    return "audio-control interface held by another driver";
            case TSTATUS_ACCESS_DENIED:         return "access to the device denied";
            default:                            return "unknown status";
        }
    }
}
