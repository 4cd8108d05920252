// The exported functions of the simulated driver library: the driver's control interface and the
// simulator's own control functions. Each one hands over to the simulator.

#include "platform/usbaudio/TUsbAudioApi.h"
#include "platform/usbaudio_sim/ControlServer.h"
#include "platform/usbaudio_sim/Simulator.h"
#include "platform/usbaudio_sim/UsbAudioSimControl.h"

#include <cstdlib>
#include <cstring>

namespace
{
    usbaudiosim::Simulator& simulator (const char* functionName)
    {
        auto& s = usbaudiosim::Simulator::get();
        usbaudiosim::ControlServer::get().serveDefaultOnce();
        s.countCall (functionName);
        return s;
    }

    char* copyToHeap (const std::string& text)
    {
        auto* copy = static_cast<char*> (std::malloc (text.size() + 1));

        if (copy != nullptr)
            std::memcpy (copy, text.c_str(), text.size() + 1);

        return copy;
    }
}

#define SIM simulator (__func__)

extern "C"
{
    uint32_t TUSBAUDIO_GetApiVersion()
    {
        SIM;
        return TUSBAUDIO_API_VERSION_MAJOR << 16 | TUSBAUDIO_DFU_API_VERSION_MINOR;
    }

    TUsbAudioStatus TUSBAUDIO_CheckApiVersion (uint32_t majorVersion, uint32_t minorVersion)
    {
        SIM;
        // 5.11 keeps every call of the earlier 5.x versions.
        return majorVersion == TUSBAUDIO_API_VERSION_MAJOR && minorVersion <= TUSBAUDIO_DFU_API_VERSION_MINOR
                   ? TSTATUS_SUCCESS : TSTATUS_VERSION_MISMATCH;
    }

    TUsbAudioStatus TUSBAUDIO_RegisterPnpNotification (TUsbAudioEventHandle arrival, TUsbAudioEventHandle removal,
                                                       void*, uint32_t, uint32_t)
    {
        return SIM.registerPnp (arrival, removal);
    }

    TUsbAudioStatus TUSBAUDIO_UnregisterPnpNotification()              { return SIM.unregisterPnp(); }
    TUsbAudioStatus TUSBAUDIO_EnumerateDevices()                       { return SIM.enumerate(); }
    uint32_t TUSBAUDIO_GetDeviceCount()                                { return SIM.getDeviceCount(); }

    TUsbAudioStatus TUSBAUDIO_OpenDeviceByIndex (uint32_t index, TUsbAudioHandle* handle)  { return SIM.open (index, handle); }
    TUsbAudioStatus TUSBAUDIO_CloseDevice (TUsbAudioHandle handle)                         { return SIM.close (handle); }

    TUsbAudioStatus TUSBAUDIO_GetDeviceInstanceIdString (TUsbAudioHandle handle, char16_t* buffer, uint32_t maxChars)
    {
        return SIM.getInstanceId (handle, buffer, maxChars);
    }

    TUsbAudioStatus TUSBAUDIO_GetDeviceProperties (TUsbAudioHandle handle, TUsbAudioDeviceProperties* properties)
    {
        return SIM.getProperties (handle, properties);
    }

    TUsbAudioStatus TUSBAUDIO_GetUsbConfigDescriptor (TUsbAudioHandle handle, void* buffer, uint32_t size, uint32_t* returned)
    {
        return SIM.getConfigDescriptor (handle, buffer, size, returned);
    }

    TUsbAudioStatus TUSBAUDIO_GetUsbStringDescriptorString (TUsbAudioHandle handle, uint8_t index, uint16_t languageId,
                                                            char16_t* buffer, uint32_t maxChars)
    {
        return SIM.getString (handle, index, languageId, buffer, maxChars);
    }

    TUsbAudioStatus TUSBAUDIO_AudioControlRequestGet (TUsbAudioHandle handle, uint8_t entity, uint8_t request, uint8_t selector,
                                                      uint8_t channel, void* buffer, uint32_t size, uint32_t* transferred, uint32_t)
    {
        return SIM.requestGet (handle, entity, request, selector, channel, buffer, size, transferred);
    }

    TUsbAudioStatus TUSBAUDIO_AudioControlRequestSet (TUsbAudioHandle handle, uint8_t entity, uint8_t request, uint8_t selector,
                                                      uint8_t channel, const void* data, uint32_t size, uint32_t* transferred, uint32_t)
    {
        return SIM.requestSet (handle, entity, request, selector, channel, data, size, transferred);
    }

    TUsbAudioStatus TUSBAUDIO_GetSupportedClockSources (TUsbAudioHandle handle, uint32_t capacity, TUsbAudioClockSource* records, uint32_t* count)
    {
        return SIM.getClockSources (handle, capacity, records, count);
    }

    TUsbAudioStatus TUSBAUDIO_GetCurrentClockSource (TUsbAudioHandle handle, TUsbAudioClockSource* record)
    {
        return SIM.getCurrentClockSource (handle, record);
    }

    TUsbAudioStatus TUSBAUDIO_SetCurrentClockSource (TUsbAudioHandle handle, uint32_t clockSourceId)
    {
        return SIM.setCurrentClockSource (handle, clockSourceId);
    }

    TUsbAudioStatus TUSBAUDIO_GetSupportedSampleRates (TUsbAudioHandle handle, uint32_t capacity, uint32_t* rates, uint32_t* count)
    {
        return SIM.getSampleRates (handle, capacity, rates, count);
    }

    TUsbAudioStatus TUSBAUDIO_GetCurrentSampleRate (TUsbAudioHandle handle, uint32_t* rate)  { return SIM.getSampleRate (handle, rate); }
    TUsbAudioStatus TUSBAUDIO_SetSampleRate (TUsbAudioHandle handle, uint32_t rate)          { return SIM.setSampleRate (handle, rate); }

    TUsbAudioStatus TUSBAUDIO_GetASIOInstanceInfo (uint32_t index, TUsbAudioAsioInstanceDetails* details)
    {
        return SIM.getAsioInstance (index, details);
    }

    TUsbAudioStatus TUSBAUDIO_SetASIOBufferPreferredSize (TUsbAudioHandle, uint32_t asioInstanceId, uint32_t size, uint32_t)
    {
        return SIM.setAsioBufferSize (asioInstanceId, size);
    }

    TUsbAudioStatus TUSBAUDIO_LoadFirmwareImageFromBuffer (const void* image, uint32_t size, uint32_t)
    {
        return SIM.loadFirmware (image, size);
    }

    TUsbAudioStatus TUSBAUDIO_StartDfuDownload (uint32_t deviceIndex, uint32_t imageIndex, uint32_t flags)
    {
        return SIM.startDfu (deviceIndex, imageIndex, flags);
    }

    TUsbAudioStatus TUSBAUDIO_GetDfuStatus (uint32_t* state, uint64_t* bytesDone, uint64_t* bytesTotal, TUsbAudioStatus* completion)
    {
        return SIM.getDfuStatus (state, bytesDone, bytesTotal, completion);
    }

    TUsbAudioStatus TUSBAUDIO_EndDfuProc()                 { return SIM.endDfu(); }
    TUsbAudioStatus TUSBAUDIO_UnloadFirmwareImage()        { return SIM.unloadFirmware(); }

    const char* TUSBAUDIO_StatusCodeStringA (TUsbAudioStatus status)
    {
        SIM;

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
            default:                            return "unknown status";
        }
    }

    int usbaudiosim_execute (const char* command, char** reply)
    {
        auto& s = usbaudiosim::Simulator::get();
        usbaudiosim::ControlServer::get().serveDefaultOnce();
        std::string text;
        const bool ok = command != nullptr && s.execute (command, text);

        if (command == nullptr)
            text = "no command";

        if (reply != nullptr)
            *reply = copyToHeap (text);

        return ok ? 0 : 1;
    }

    void usbaudiosim_free (char* text)
    {
        std::free (text);
    }

    int usbaudiosim_serve (const char* socketPath)
    {
        return usbaudiosim::ControlServer::get().serve (socketPath != nullptr ? socketPath : "") ? 0 : 1;
    }

    char* usbaudiosim_socket_path()
    {
        return copyToHeap (usbaudiosim::ControlServer::get().getPath());
    }
}
