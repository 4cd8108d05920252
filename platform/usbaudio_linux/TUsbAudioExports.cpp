// The exported functions of the Linux driver library: the driver's control interface and its Linux
// extensions. Each checks what it is handed and passes the call to the backend's function table.

#include "platform/usbaudio_linux/TUsbAudioAnswers.h"
#include "platform/usbaudio_linux/UsbAudioBackend.h"

#include <utility>

namespace
{
    using usbaudiolinux::getBackend;

    /** The backend's function, or TSTATUS_NOT_SUPPORTED when it has none. */
    template <typename Function, typename... Arguments>
    TUsbAudioStatus call (Function function, Arguments&&... arguments)
    {
        // A null table entry is how a backend says it lacks an operation, so this test must come
        // before the call. Only functions that return a status can go through here: the exports
        // that return a count or nothing test their entry themselves.
        return function != nullptr ? function (std::forward<Arguments> (arguments)...) : TSTATUS_NOT_SUPPORTED;
    }
}

// C linkage keeps the names unmangled, so a program that loads the library can look each function
// up by the name written here.
extern "C"
{
    uint32_t TUSBAUDIO_GetApiVersion()
    {
        // The major version sits in the upper 16 bits: 5.11 gives 5 * 65536 + 11 = 327691
        // (0x5000B). The backend is not asked, so the answer is the same whichever one was built
        // in.
        return usbaudiolinux::getApiVersion();
    }

    // The caller passes the version it was written for. With 5.11 here, 5.8 succeeds, while 5.12
    // and 6.0 answer TSTATUS_VERSION_MISMATCH.
    TUsbAudioStatus TUSBAUDIO_CheckApiVersion (uint32_t majorVersion, uint32_t minorVersion)
    {
        return usbaudiolinux::checkApiVersion (majorVersion, minorVersion);
    }

    // The last three parameters are accepted for the sake of the interface's signature and
    // dropped: a backend gets the two event handles and nothing else.
    TUsbAudioStatus TUSBAUDIO_RegisterPnpNotification (TUsbAudioEventHandle arrival, TUsbAudioEventHandle removal, void*, uint32_t, uint32_t)
    {
        return call (getBackend().registerPnpNotification, arrival, removal);
    }

    TUsbAudioStatus TUSBAUDIO_UnregisterPnpNotification()   { return call (getBackend().unregisterPnpNotification); }
    TUsbAudioStatus TUSBAUDIO_EnumerateDevices()            { return call (getBackend().enumerateDevices); }

    // A count cannot carry an error status, so a backend without this function reports no devices,
    // and a caller's loop over the indices simply does not run.
    uint32_t TUSBAUDIO_GetDeviceCount()
    {
        return getBackend().getDeviceCount != nullptr ? getBackend().getDeviceCount() : 0;
    }

    TUsbAudioStatus TUSBAUDIO_OpenDeviceByIndex (uint32_t index, TUsbAudioHandle* handle)
    {
        // Only the pointer is checked here. Whether the index is in range is for the backend to
        // decide, as it alone knows its device list.
        return handle == nullptr ? TSTATUS_INVALID_PARAMETER : call (getBackend().openDevice, index, handle);
    }

    TUsbAudioStatus TUSBAUDIO_CloseDevice (TUsbAudioHandle handle)  { return call (getBackend().closeDevice, handle); }

    TUsbAudioStatus TUSBAUDIO_GetDeviceInstanceIdString (TUsbAudioHandle handle, char16_t* buffer, uint32_t maxChars)
    {
        // maxChars counts char16_t units, not bytes. Refusing 0 here lets every backend rely on
        // room for at least one unit, which a terminating zero needs.
        return buffer == nullptr || maxChars == 0 ? TSTATUS_INVALID_PARAMETER : call (getBackend().getInstanceId, handle, buffer, maxChars);
    }

    TUsbAudioStatus TUSBAUDIO_GetDeviceProperties (TUsbAudioHandle handle, TUsbAudioDeviceProperties* properties)
    {
        return properties == nullptr ? TSTATUS_INVALID_PARAMETER : call (getBackend().getProperties, handle, properties);
    }

    TUsbAudioStatus TUSBAUDIO_GetUsbConfigDescriptor (TUsbAudioHandle handle, void* buffer, uint32_t size, uint32_t* returned)
    {
        // The size goes through unchecked, 0 included. When the backend has no such function,
        // *returned keeps its old value, so a caller may read it only after a success.
        return buffer == nullptr || returned == nullptr ? TSTATUS_INVALID_PARAMETER
                                                        : call (getBackend().getConfigDescriptor, handle, buffer, size, returned);
    }

    TUsbAudioStatus TUSBAUDIO_GetUsbStringDescriptorString (TUsbAudioHandle handle, uint8_t index, uint16_t languageId,
                                                            char16_t* buffer, uint32_t maxChars)
    {
        return buffer == nullptr || maxChars == 0 ? TSTATUS_INVALID_PARAMETER
                                                  : call (getBackend().getString, handle, index, languageId, buffer, maxChars);
    }

    TUsbAudioStatus TUSBAUDIO_AudioControlRequestGet (TUsbAudioHandle handle, uint8_t entity, uint8_t request, uint8_t selector,
                                                      uint8_t channel, void* buffer, uint32_t size, uint32_t* transferred, uint32_t timeoutMs)
    {
        // Cleared before anything can fail, so a caller that passed a valid pointer reads 0 bytes
        // after a refused or unsupported request too, not a leftover from an earlier one.
        if (transferred != nullptr)
            *transferred = 0;

        // A null buffer is allowed when size is 0, for a request that carries no data: null with
        // size 0 goes on to the backend, null with size 4 is refused.
        if ((buffer == nullptr && size > 0) || transferred == nullptr)
            return TSTATUS_INVALID_PARAMETER;

        // The literal true is the table's toHost argument. Get and Set share one backend function
        // and differ in this flag alone.
        return call (getBackend().audioControlRequest, handle, true, entity, request, selector, channel, buffer, size, transferred, timeoutMs);
    }

    TUsbAudioStatus TUSBAUDIO_AudioControlRequestSet (TUsbAudioHandle handle, uint8_t entity, uint8_t request, uint8_t selector,
                                                      uint8_t channel, const void* data, uint32_t size, uint32_t* transferred, uint32_t timeoutMs)
    {
        if (transferred != nullptr)
            *transferred = 0;

        // The same rule as for Get: data may be null only when there is nothing to send, and the
        // count of transferred bytes is required.
        if ((data == nullptr && size > 0) || transferred == nullptr)
            return TSTATUS_INVALID_PARAMETER;

        // Only read: an outgoing transfer's buffer is never written.
        return call (getBackend().audioControlRequest, handle, false, entity, request, selector, channel,
                     const_cast<void*> (data), size, transferred, timeoutMs);
    }

    TUsbAudioStatus TUSBAUDIO_GetSupportedClockSources (TUsbAudioHandle handle, uint32_t capacity, TUsbAudioClockSource* records, uint32_t* count)
    {
        // capacity is the number of records the array can hold, not its size in bytes. It is not
        // checked here, so a backend must cope with 0.
        return records == nullptr || count == nullptr ? TSTATUS_INVALID_PARAMETER
                                                      : call (getBackend().getClockSources, handle, capacity, records, count);
    }

    TUsbAudioStatus TUSBAUDIO_GetCurrentClockSource (TUsbAudioHandle handle, TUsbAudioClockSource* record)
    {
        return record == nullptr ? TSTATUS_INVALID_PARAMETER : call (getBackend().getCurrentClockSource, handle, record);
    }

    TUsbAudioStatus TUSBAUDIO_SetCurrentClockSource (TUsbAudioHandle handle, uint32_t clockSourceId)
    {
        // The id is passed on as it came; the backend must refuse one that the device does not
        // have.
        return call (getBackend().setCurrentClockSource, handle, clockSourceId);
    }

    TUsbAudioStatus TUSBAUDIO_GetSupportedSampleRates (TUsbAudioHandle handle, uint32_t capacity, uint32_t* rates, uint32_t* count)
    {
        // As with the clock sources, capacity counts elements, here uint32_t rates, and both
        // pointers are required even when capacity is 0.
        return rates == nullptr || count == nullptr ? TSTATUS_INVALID_PARAMETER
                                                    : call (getBackend().getSampleRates, handle, capacity, rates, count);
    }

    TUsbAudioStatus TUSBAUDIO_GetCurrentSampleRate (TUsbAudioHandle handle, uint32_t* rate)
    {
        return rate == nullptr ? TSTATUS_INVALID_PARAMETER : call (getBackend().getSampleRate, handle, rate);
    }

    TUsbAudioStatus TUSBAUDIO_SetSampleRate (TUsbAudioHandle handle, uint32_t rate)
    {
        return call (getBackend().setSampleRate, handle, rate);
    }

    TUsbAudioStatus TUSBAUDIO_GetASIOInstanceInfo (uint32_t index, TUsbAudioAsioInstanceDetails* details)
    {
        // The pointer is checked before the table, so null details answer
        // TSTATUS_INVALID_PARAMETER even when the backend has no ASIO functions.
        return details == nullptr ? TSTATUS_INVALID_PARAMETER : call (getBackend().getAsioInstance, index, details);
    }

    TUsbAudioStatus TUSBAUDIO_SetASIOBufferPreferredSize (TUsbAudioHandle handle, uint32_t asioInstanceId, uint32_t size, uint32_t flags)
    {
        return call (getBackend().setAsioBufferSize, handle, asioInstanceId, size, flags);
    }

    // The unnamed third parameter is accepted and ignored; only the image and its size reach the
    // backend.
    TUsbAudioStatus TUSBAUDIO_LoadFirmwareImageFromBuffer (const void* image, uint32_t size, uint32_t)
    {
        return call (getBackend().loadFirmware, image, size);
    }

    // The device is named by its index in the enumeration, not by an open handle, so the index
    // must come from the same enumeration the backend currently holds.
    TUsbAudioStatus TUSBAUDIO_StartDfuDownload (uint32_t deviceIndex, uint32_t imageIndex, uint32_t flags)
    {
        return call (getBackend().startDfuDownload, deviceIndex, imageIndex, flags);
    }

    TUsbAudioStatus TUSBAUDIO_GetDfuStatus (uint32_t* state, uint64_t* bytesDone, uint64_t* bytesTotal, TUsbAudioStatus* completion)
    {
        // The state and both byte counts are required. completion is left out of the check and
        // handed on as the caller gave it.
        return state == nullptr || bytesDone == nullptr || bytesTotal == nullptr
                   ? TSTATUS_INVALID_PARAMETER
                   : call (getBackend().getDfuStatus, state, bytesDone, bytesTotal, completion);
    }

    TUsbAudioStatus TUSBAUDIO_EndDfuProc()                 { return call (getBackend().endDfu); }
    TUsbAudioStatus TUSBAUDIO_UnloadFirmwareImage()        { return call (getBackend().unloadFirmware); }

    const char* TUSBAUDIO_StatusCodeStringA (TUsbAudioStatus status)
    {
        // The text is a string literal: it stays valid while the library is loaded, and the caller
        // must not free it.
        return usbaudiolinux::getStatusCodeText (status);
    }

    TUsbAudioStatus TUSBAUDIO_TakeAudioControlInterface (TUsbAudioHandle handle)
    {
        return call (getBackend().takeAudioControl, handle);
    }

    TUsbAudioStatus TUSBAUDIO_ReturnAudioControlInterface (TUsbAudioHandle handle)
    {
        return call (getBackend().returnAudioControl, handle);
    }

    void TUSBAUDIO_SetLogFunction (TUsbAudioLogFunction function)
    {
        // There is no status to return, so the call does nothing when the backend does not log. A
        // null function is passed on, since null is a valid choice that selects standard error.
        if (getBackend().setLogFunction != nullptr)
            getBackend().setLogFunction (function);
    }

    uint32_t TUSBAUDIO_GetRefusedDeviceCount()
    {
        // 0 stands both for "none refused" and for a backend that does not keep such a list.
        return getBackend().getRefusedDeviceCount != nullptr ? getBackend().getRefusedDeviceCount() : 0;
    }

    TUsbAudioStatus TUSBAUDIO_GetRefusedDeviceInfo (uint32_t index, char* location, uint32_t maxChars, TUsbAudioStatus* reason)
    {
        // Unlike the instance id, location is plain char. All three outputs are checked before the
        // backend is asked, so it can write both the text and the reason without testing them.
        return location == nullptr || maxChars == 0 || reason == nullptr
                   ? TSTATUS_INVALID_PARAMETER
                   : call (getBackend().getRefusedDevice, index, location, maxChars, reason);
    }

    TUsbAudioStatus TUSBAUDIO_GetRefusedDeviceProductId (uint32_t index, uint16_t* productId)
    {
        return productId == nullptr ? TSTATUS_INVALID_PARAMETER : call (getBackend().getRefusedDeviceProductId, index, productId);
    }
}
